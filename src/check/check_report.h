// The report of the interactive check of one typed address, shared by the window's
// "Check New" buttons and the command line.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "session/session.h"

namespace norvik {

struct CheckReport {
  std::vector<std::string> memo;  // the report memo's lines (cp1251)
  std::string result;  // the classifier's text of the address (edtResult)
  int errors = 0;  // what CheckAddress returned
};

// Connects, checks UpperCyr(typed) with the log on, and writes the report: the heading
// with the text as typed, the engine's log, the error count when there are errors, the
// postal index and the five codes, then the classifier's text of the address.
//
// The report is filled as it goes: when a database fault stops the check, it keeps the
// lines written so far, the lookup queries are closed and the fault propagates. When the
// connection cannot be made, the report is left as it was.
void RunCheckReport(Session& s, std::string_view typed, CheckReport& report);

// The same, returning the report (a fault propagates and the partial report is lost).
CheckReport RunCheckReport(Session& s, std::string_view typed);

}  // namespace norvik
