// The restoration page: an address built from classifier codes picked level by level, and
// the codes of a checked address put back into the page.
//
// TRestorePage is the page's state as plain values; the window owns one, copies what the
// operator types or picks into it, calls the handler of the event, and shows the state
// again. The handlers are free functions on a session and the page, so the tests drive
// them as the window does. Texts are cp1251.
//
// Errors: a code text that is not an integer throws NotAnInteger (code_text.h); database
// faults throw fb::Error; a cancelled connection throws what ConnectDatabase throws. The
// window shows them as error messages. Where a handler says so, errors are swallowed.
// Every handler that reads the classifier connects first (ConnectDatabase) and closes the
// lookup queries at its end, also on failure.
#pragma once
#include <string>
#include <string_view>

#include "restore/code_list.h"
#include "restore/level_lists.h"
#include "restore/region_list.h"
#include "session/session.h"

namespace norvik::restore {

struct TRestorePage {
  // Code boxes: CODREG, CODDISTR, CODTOWN, CODPUNKT, CODSTREET as decimal text.
  std::string edtCREGN, edtCDIST, edtCTOWN, edtCPNKT, edtCSTRT;
  // Pick lists of the five levels; the region list starts with the preset lines.
  TCodeList cbxREGNList{PresetRegionList(), {}};
  TCodeList cbxDISTList, cbxTOWNList, cbxSUBTOWNList, cbxSTREETList;
  std::string edtNums;  // "house,building,flat"
  std::string edtCKLADR;  // the classifier code "Restore Obj" built
  bool chkCommaFirst = false;  // "с запятой": the restored text gets a leading ","
  // True while "Fill Codes" sets the code boxes: setting one then runs no handler.
  bool HandlersDetached = false;
};

// The code box and the pick list of a level.
std::string& CodeBox(TRestorePage& page, Level level);
TCodeList& CodeList(TRestorePage& page, Level level);

// Sets a code box from code, as the window does: when the text differs and the handlers
// are attached, that box's change handler runs (the street box has none). Errors of the
// handler propagate; the box keeps the new text.
void SetCodeText(Session& s, TRestorePage& page, Level level, std::string text);

// --- Change of a code box: fill the list of the next level from the classifier.
// The box's own code is read from its first five characters (an empty district, town or
// locality box counts as "0"; an empty region box runs no query and leaves the district
// list with the blank line only); the boxes above it by their whole texts. A text that is
// not an integer throws before anything changes. After filling, the district, town and
// locality handlers set the next box to "0" (which runs its handler in turn).
void edtCREGNChange(Session& s, TRestorePage& page);  // fills cbxDISTList
void edtCDISTChange(Session& s, TRestorePage& page);  // fills cbxTOWNList; edtCTOWN := "0"
void edtCTOWNChange(Session& s, TRestorePage& page);  // fills cbxSUBTOWNList; edtCPNKT := "0"
void edtCPNKTChange(Session& s, TRestorePage& page);  // fills cbxSTREETList; edtCSTRT := "0"
// The change handler of the box of level (kRegion..kPunkt); kStreet does nothing.
void CodeBoxChange(Session& s, TRestorePage& page, Level level);
// The codes that change reads for the list below level: the box's own code from its
// first five characters (empty: 0), the boxes above it whole; deeper levels 0. Throws
// NotAnInteger, for the box's own code first.
TKladrCodes ListParentCodes(TRestorePage& page, Level level);

// --- A pick in a list: its text's (at most five) characters after the TAB go into the
// level's code box. Errors of doing so, the change handler's included, are swallowed.
// The region list is first reloaded from the classifier when it holds at most one line
// (errors of the reload propagate).
void cbxREGNListChange(Session& s, TRestorePage& page);
void cbxDISTListChange(Session& s, TRestorePage& page);
void cbxTOWNListChange(Session& s, TRestorePage& page);
void cbxSUBTOWNListChange(Session& s, TRestorePage& page);
void cbxSTREETListChange(Session& s, TRestorePage& page);
void CodeListChange(Session& s, TRestorePage& page, Level level);

// Double click of the region box: empties the region, district, town and locality boxes in
// this order, each running its handler. An error ends the action where it happens.
void edtCREGNDblClick(Session& s, TRestorePage& page);

// Double click of the region list: the text to put on the clipboard (every line followed
// by a line break). The window copies it.
std::string cbxREGNListDblClick(const TRestorePage& page);

// "Restore Obj": reads the five code boxes (an empty box is 0; a text that is not an
// integer throws NotAnInteger after connecting), splits edtNums into house, building and
// flat, and sets edtResult := the classifier's address text (GET_ADDRESS2), with a leading
// "," when chkCommaFirst, and edtCKLADR := the code of the deepest level given.
// edtResult is the check line the window shares with its other pages.
void btnRestoreClick(Session& s, TRestorePage& page, std::string& edtResult);

// "Fill Codes": checks edtResult as it is (CheckAddress; its error ends the action before
// anything changes), then, with the handlers detached, puts each code of FAddress from the
// region down to the locality into its box, shows its line in the level's list
// (SelectByCode) and runs the box's change handler, which fills the next list; then the
// street code and its line, and edtNums := House "," Corpus "," Flat. The handlers are
// attached again at the end, also after an error. Returns the check's error count.
int btnFillCodesClick(Session& s, TRestorePage& page, std::string_view edtResult);

// "Отбор": keeps the street lines that contain the list's text upper-cased (UpperCyr);
// an empty text keeps none. One line left: it is shown.
void btnSelectStreetClick(TRestorePage& page);

// "Вкл": connects and nothing else.
void btnEnableClick(Session& s);

}  // namespace norvik::restore
