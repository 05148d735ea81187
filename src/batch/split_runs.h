// The runs that write an address into separate fields: "Разбивка" corrects and checks each
// address and splits the classifier's own text; "Деление" splits the text as it stands,
// by position and by its type words, in the records whose check still fails.
//
// Fields (names from the session's file settings): the source field (empty name: the
// table's first field) is required; the part fields (index, region, district, town,
// locality, street, house, building, flat) and, for "Разбивка", the classifier code and
// OKATO fields are optional: a name the table lacks means that part is not written. The
// error-mark field is optional in "Разбивка"; in "Деление" a named one is required.
//
// Both follow ExecuteRun (run_frame.h) and throw what ends a run there: dbf::Error for
// the table or a required field, fb::Error for the connection. A record whose work fails
// (an engine, lookup or table error) is cancelled whole and the run goes on.
#pragma once
#include "batch/run_frame.h"

namespace norvik {
class Session;
}

namespace norvik::batch {

// "Разбивка". Each record's text is corrected (in a cleared context when "контекст" is
// on), checked and, with fewer than 6 errors, replaced by the classifier's address text;
// the mark gets the error count (at most 9), the parts of the comma-separated layout
// (empty, index, region, district, town, locality, street..., house, building, flat) go to
// their fields with the 15-digit classifier code, and with OKATO updating on, the OKATO
// code. OKATO updating stays off for the whole run when a first OKATO lookup fails.
// Counts: n records, e records with errors. Closes the table at the end.
RunOutcome RunDivideAdr(Session& s);

// "Деление". Records whose mark is above 0 (9 without a mark field, 2 when the mark
// cannot be read as a number) are counted in p; those whose text the check does not
// accept are split and the parts written by the roles AssignPartRoles gives them. The
// table stays open at the end.
RunOutcome RunDivideStr(Session& s);

}  // namespace norvik::batch
