// The interactive check: one typed address, its report and its classifier text.
#include "check/check_report.h"

#include <string>

#include "check/check_address.h"
#include "text/text_routines.h"

namespace norvik {

namespace {

// Closes the lookup queries when the action ends, however it ends.
struct QueriesCloser {
  Session& s;
  ~QueriesCloser() {
    if (s.Connected()) s.CloseQueries();
  }
};

}  // namespace

void RunCheckReport(Session& s, std::string_view typed, CheckReport& report) {
  s.ConnectDatabase();  // a failure to connect leaves the report as it was
  QueriesCloser closer{s};
  report = CheckReport{};
  s.Log().FLogEnabled = true;

  auto& memo = report.memo;
  std::string heading = "Проверка адреса ";
  heading += Q;
  heading += typed;
  heading += Q;
  memo.push_back(std::move(heading));

  const int n = CheckAddress(s, UpperCyr(typed));
  report.errors = n;
  for (const std::string& line : s.Log().FLog) memo.push_back(line);
  if (n > 0) memo.push_back("Обнаружено ошибок: " + std::to_string(n));

  const TParsedAddress& a = s.FAddress;
  memo.push_back("Index    = " + std::to_string(a.Index));
  // The parsed address keeps no index of its own for the street: the postal index
  // stands on this line as well.
  if (a.Index > 0) memo.push_back("Index ул = " + std::to_string(a.Index));
  memo.push_back("Region   = " + std::to_string(a.Codes.CODREG));
  memo.push_back("District = " + std::to_string(a.Codes.CODDISTR));
  memo.push_back("Town     = " + std::to_string(a.Codes.CODTOWN));
  memo.push_back("Punkt    = " + std::to_string(a.Codes.CODPUNKT));
  memo.push_back("Street   = " + std::to_string(a.Codes.CODSTREET));

  report.result = s.Cls().GetAddressText(a);
}

CheckReport RunCheckReport(Session& s, std::string_view typed) {
  CheckReport r;
  RunCheckReport(s, typed, r);
  return r;
}

}  // namespace norvik
