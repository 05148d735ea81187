// The directory runs of the page "Файл": classifier codes attached to local directories of
// settlements ("Set NSP"), streets ("Set ULC") and post offices ("Correct POST",
// "Correct POST2"). Each is one call on the session's table, built on ExecuteRun
// (run_frame.h): confirmation, progress, stop, per-record wrapper, end message and clean-up
// as there. The directories have fixed field names (below); every one a run reads or
// writes is looked up before the first record, so a table that lacks one ends the run
// there with the table layer's error, before anything is written.
//
// Errors (each thrown after the run's clean-up): dbf::Error when the table cannot be
// opened, a named field role or a fixed field is missing, or a fixed field's value is not a
// number; fb::Error when the classifier cannot be reached or fails in an engine, the check
// or a lookup outside the per-record wrapper. A failure while a record is written cancels
// that record's edit only; the run goes on and nothing is reported about it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "batch/run_frame.h"
#include "text/kladr_types.h"

namespace norvik {
class Session;
}

namespace norvik::batch {

// "Set NSP": a settlement directory (KODR, NAME; writes CODREG, CODDIST, CODTOWN, CODPNKT,
// NNAME and the mark field when edtFErrCount names one). Each settlement's text
// (SetNspAddressText) is corrected by the context engine (chkUseInfo, read once, a cleared
// context per record) or the free-text engine, then checked. A row whose check counts more
// than two errors or finds neither town nor locality is an error: listed in the report
// memo ("N first,K: second: result"), its town and locality codes -1 and NNAME empty.
// Otherwise it gets the codes and the classifier's name of the settlement (town, ","
// locality when it has both). Clears the report memo; the hourglass while it lasts.
RunOutcome RunSetNSP(Session& s);

// The address text Set NSP corrects: DistrictPrefix(kodr), ",", name, ",,,". name is the
// upper-cased NAME.
std::string SetNspAddressText(int64_t kodr, std::string_view name);

// "Set ULC": a street directory whose settlements are coded (CODREG, CODDIST, CODTOWN,
// CODPNKT, NNAME; CODSTRT read and written, IDX written). The street name is the source
// field (edtFAdres, required: with an empty text the run shows "Не заданы имена полей" and
// returns a confirmed outcome without an end message, before any record, the table left
// open), its classifier name goes to the target field (edtFNewAdres; empty: the source
// field). Each street's text (SetUlcAddressText) is corrected by the street engine (chkNew,
// read per record), the context engine (chkUseInfo, read once; the row's codes as context)
// or the free-text engine, then checked. More than two check
// errors or no street found: an error, listed in the report memo ("E: f1, f2,f3: result"),
// nothing written. A row already coded (CODSTRT above 0 and the target filled) is left as
// it is. Otherwise CODSTRT, IDX (when the check found an index), the target and the mark
// field are written. Clears the report memo; the hourglass while it lasts.
RunOutcome RunSetULC(Session& s);

// The address text Set ULC corrects. address: the classifier's text of the settlement's
// codes; settlement_coded: CODTOWN + CODPNKT above 0; nname: the upper-cased NNAME, put in
// only when the settlement is not coded; street: the source field as stored.
std::string SetUlcAddressText(std::string_view address, bool settlement_coded,
                              std::string_view nname, std::string_view street);

// "Correct POST": a post office directory (first field the postal index, DISTRICT, NAME;
// CODREGN and CODDIST read and written; CODTOWN, CODPNKT written). The context engine
// places each office (CorrectPostAddressText of the cleaned names) within the row's region
// and district codes; more than two logged errors or no code at all is an error and
// nothing is written, else the codes down to the deepest found are written. No prompt.
RunOutcome RunCorrectPost(Session& s);

// "Correct POST2": the same directory without the district name. Rows whose region and
// district codes are above 0 and whose town and locality codes are not negative are passed
// over; so is a row where the engine changed the region. Placed no deeper than the
// district, or with more than two logged errors: an error, nothing written. Otherwise the
// codes, and the classifier's address text into the target field (edtFNewAdres; empty:
// none). No prompt; shows the next page.
RunOutcome RunCorrectPost2(Session& s);

// The address texts of the post office runs. index: the first field upper-cased; district
// and office: the cleaned names (post_office_names.h). Correct POST's text is
// "index,,district Р-Н,,office,,", or "index,,,,office,," when the district name is empty
// (dropped for a district known by its code), so that no bare type word reaches the engine.
std::string CorrectPostAddressText(std::string_view index, std::string_view district,
                                   std::string_view office);
std::string CorrectPost2AddressText(std::string_view index, std::string_view office);

// The level (0 CODREG .. 4 CODSTREET) of the last of the five codes above 0; -1 when none.
int DeepestCode(const TKladrCodes& codes);

}  // namespace norvik::batch
