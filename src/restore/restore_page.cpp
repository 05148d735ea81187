// The restoration page's handlers.
#include "restore/restore_page.h"

#include <exception>
#include <optional>

#include "check/check_address.h"
#include "restore/code_text.h"
#include "restore/queries_closer.h"
#include "restore/restore_address.h"
#include "text/text_routines.h"

namespace norvik::restore {

namespace {

// What a code box's own code is read from: its first five characters.
constexpr std::size_t kOwnCodeWidth = 5;
// What a pick copies into the code box: the characters after the TAB, at most five.
constexpr std::size_t kPickedCodeWidth = 5;

}  // namespace

// Values other than the four named levels end at the street box, so the switch cannot run off the
// end. The reference points into page, so writing through it changes the page's own state.
std::string& CodeBox(TRestorePage& page, Level level) {
  switch (level) {
    case kRegion: return page.edtCREGN;
    case kDistrict: return page.edtCDIST;
    case kTown: return page.edtCTOWN;
    case kPunkt: return page.edtCPNKT;
    case kStreet: break;
  }
  return page.edtCSTRT;
}

TCodeList& CodeList(TRestorePage& page, Level level) {
  switch (level) {
    case kRegion: return page.cbxREGNList;
    case kDistrict: return page.cbxDISTList;
    case kTown: return page.cbxTOWNList;
    case kPunkt: return page.cbxSUBTOWNList;
    case kStreet: break;
  }
  return page.cbxSTREETList;
}

void SetCodeText(Session& s, TRestorePage& page, Level level, std::string text) {
  std::string& box = CodeBox(page, level);
  // An equal text ends the chain here: the handler does not run and the list below is not queried
  // again.
  if (box == text) return;
  box = std::move(text);
  // The handler reads the box through CodeBox, so the new text has to be stored before this call.
  if (!page.HandlersDetached) CodeBoxChange(s, page, level);
}

// Works as a chain: filling the next list sets the next box to "0" through SetCodeText, which
// calls back here one level deeper. With the town box at "12", a changed district fills the towns,
// turns "12" into "0", and that change fills the localities. The chain ends at the street or at a
// box that already holds "0".
void CodeBoxChange(Session& s, TRestorePage& page, Level level) {
  if (level == kStreet) return;
  const Level next = static_cast<Level>(level + 1);
  TCodeList& list = CodeList(page, next);
  const std::string own = CodeBox(page, level).substr(0, kOwnCodeWidth);
  // Leaves before ConnectDatabase, so emptying the region box needs no connection.
  if (level == kRegion && own.empty()) {
    FillCodeList(list, nullptr);
    return;
  }
  // Every code is read before anything changes: a bad one leaves the list as it was.
  const TKladrCodes codes = ListParentCodes(page, level);

  s.ConnectDatabase();
  QueriesCloser closer{s};
  fb::Query& q = s.Cls().qCLADR();
  OpenLevelList(q, next, codes);
  FillCodeList(list, &q);
  // The rows must be in the list by now, because the nested handler asks for the same qCLADR()
  // query. A region change leaves the district box alone.
  if (level != kRegion) SetCodeText(s, page, next, "0");
}

TKladrCodes ListParentCodes(TRestorePage& page, Level level) {
  TKladrCodes codes;
  // Only the changed box is cut: "1234567" is read as 12345 here, but whole when it stands above
  // the changed level.
  codes[level] = CodeToIntOrZero(CodeBox(page, level).substr(0, kOwnCodeWidth));
  for (int above = kRegion; above < level; ++above)
    codes[above] = CodeToInt(CodeBox(page, static_cast<Level>(above)));
  return codes;
}

void edtCREGNChange(Session& s, TRestorePage& page) { CodeBoxChange(s, page, kRegion); }
void edtCDISTChange(Session& s, TRestorePage& page) { CodeBoxChange(s, page, kDistrict); }
void edtCTOWNChange(Session& s, TRestorePage& page) { CodeBoxChange(s, page, kTown); }
void edtCPNKTChange(Session& s, TRestorePage& page) { CodeBoxChange(s, page, kPunkt); }

void CodeListChange(Session& s, TRestorePage& page, Level level) {
  TCodeList& list = CodeList(page, level);
  if (level == kRegion && list.Items.size() <= 1) {
    s.ConnectDatabase();
    QueriesCloser closer{s};
    fb::Query& q = s.Cls().qCLADR();
    OpenLevelList(q, kRegion, TKladrCodes{});
    FillCodeList(list, &q);
  }
  // The text is taken after a possible reload, so it is what the refilled list shows. Without a
  // code in it the code box stays untouched.
  std::optional<std::string> code = CodeAfterTab(list.Text, kPickedCodeWidth);
  if (!code) return;
  try {
    // Database faults of type fb::Fault go on to the caller, while other standard exceptions stop
    // here. The box may already hold the picked code then, since SetCodeText stores it before
    // running the handler.
    SetCodeText(s, page, level, std::move(*code));
  } catch (const fb::Fault&) { throw; } catch (const std::exception&) {
    // A failed copy, or a failed list query after it, leaves the lists as they were.
  }
}

void cbxREGNListChange(Session& s, TRestorePage& page) { CodeListChange(s, page, kRegion); }
void cbxDISTListChange(Session& s, TRestorePage& page) { CodeListChange(s, page, kDistrict); }
void cbxTOWNListChange(Session& s, TRestorePage& page) { CodeListChange(s, page, kTown); }
void cbxSUBTOWNListChange(Session& s, TRestorePage& page) { CodeListChange(s, page, kPunkt); }
void cbxSTREETListChange(Session& s, TRestorePage& page) { CodeListChange(s, page, kStreet); }

void edtCREGNDblClick(Session& s, TRestorePage& page) {
  for (Level level : {kRegion, kDistrict, kTown, kPunkt}) SetCodeText(s, page, level, "");
}

std::string cbxREGNListDblClick(const TRestorePage& page) { return ListText(page.cbxREGNList); }

void btnRestoreClick(Session& s, TRestorePage& page, std::string& edtResult) {
  s.ConnectDatabase();
  QueriesCloser closer{s};
  TParsedAddress address;
  for (Level level : {kRegion, kDistrict, kTown, kPunkt, kStreet})
    address.Codes[level] = CodeToIntOrZero(CodeBox(page, level));
  // "12,3,45" gives house 12, building 3 and flat 45.
  SplitNums(page.edtNums, address);
  std::string text = s.Cls().GetAddressText(address);
  // Both outputs are set only after the codes were read and the address text was fetched, so a
  // failure in either leaves the previous results standing.
  page.edtCKLADR = RestoredKladrCode(address.Codes);
  if (page.chkCommaFirst) text.insert(text.begin(), ',');
  edtResult = std::move(text);
}

int btnFillCodesClick(Session& s, TRestorePage& page, std::string_view edtResult) {
  s.ConnectDatabase();
  QueriesCloser closer{s};
  const int errors = CheckAddress(s, edtResult);
  // A copy, so the loop below does not depend on what the session's address holds later.
  const TParsedAddress found = s.FAddress;

  // The destructor clears the flag on a throw as well; otherwise later edits of the code boxes
  // would run no handler.
  struct Reattach {
    bool& detached;
    ~Reattach() { detached = false; }
  } reattach{page.HandlersDetached};
  page.HandlersDetached = true;

  for (Level level : {kRegion, kDistrict, kTown, kPunkt}) {
    SetCodeText(s, page, level, std::to_string(found.Codes[level]));
    SelectByCode(CodeList(page, level), found.Codes[level]);
    // Called directly because SetCodeText runs nothing while detached. The order matters: this
    // call fills the list that the next pass selects from, and writes "0" into the next box, which
    // the next pass then replaces with the found code.
    CodeBoxChange(s, page, level);
  }
  SetCodeText(s, page, kStreet, std::to_string(found.Codes.CODSTREET));
  SelectByCode(page.cbxSTREETList, found.Codes.CODSTREET);
  // Both commas are written even around empty parts, so SplitNums reads the parts back in their
  // places: "12,,5" is house 12, no building, flat 5.
  page.edtNums = found.House + "," + found.Corpus + "," + found.Flat;
  return errors;
}

void btnSelectStreetClick(TRestorePage& page) {
  // Narrows the list in place; the dropped lines return only when the list is filled again, as a
  // change of the locality box does.
  KeepLinesWith(page.cbxSTREETList, UpperCyr(page.cbxSTREETList.Text));
}

void btnEnableClick(Session& s) { s.ConnectDatabase(); }

}  // namespace norvik::restore
