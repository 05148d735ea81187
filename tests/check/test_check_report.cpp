// The report of the interactive check.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "case_file.h"
#include "check/check_report.h"
#include "classifier/fb/connection.h"
#include "classifier/fb/error.h"
#include "sample_db.h"
#include "test_check_util.h"

namespace norvik::test {
namespace {

class CheckReportTest : public SampleDb {};

// typed text | memo lines | result text
TEST_F(CheckReportTest, Cases) {
  for (const Case& c : LoadCases("check/check_report.txt")) {
    SCOPED_TRACE(c.where() + " " + U(c[0]));
    S().Log().FLogEnabled = false;  // the report turns the log on itself
    CheckReport r = RunCheckReport(S(), c[0]);
    ExpectLines(r.memo, c[1]);
    EXPECT_EQ(U(r.result), U(c[2]));
    EXPECT_TRUE(S().Log().FLogEnabled);
  }
}

// The report's error count is the engine's, and its line appears only with errors.
TEST_F(CheckReportTest, ErrorCountLine) {
  CheckReport r = RunCheckReport(S(), "ВЛАДИМИРСКАЯ ОБЛ,НЕТАКОЙ Г,ЖЖЖ ЖЖЖ");
  EXPECT_EQ(r.errors, 3);
  EXPECT_EQ(S().Log().FErrorCount, 3);
  int found = 0;
  for (const std::string& l : r.memo) found += l == "Обнаружено ошибок: 3";
  EXPECT_EQ(found, 1);
}

// A fault that stops the check leaves the lines written so far, closes the lookup
// queries and reaches the caller. The fault: a classifier whose object table is missing,
// so that the object lookup fails after the name and type lookups have left their rows.
TEST_F(CheckReportTest, FaultKeepsTheLinesAndClosesTheQueries) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path();
  const std::string path =
      (dir / ("norvik-check-fault-" + std::to_string(getpid()) + ".fdb")).string();
  fs::remove(path);
  MakeClassifierWithoutObjects(path);
  {
    Session broken(*op_, (dir / "norvik-check-fault-zuviduv.ini").string());
    broken.settings.DBName = path;
    broken.preset = Credentials{"SYSDBA", ""};
    CheckReport r;
    EXPECT_THROW(RunCheckReport(broken, "муром г", r), fb::Error);
    ExpectLines(r.memo, "Проверка адреса \"муром г\"");
    ExpectLines(broken.Log().FLog,
                "Разбор адреса в подстроке \"МУРОМ Г\"\xA6Коды 7 5 для \"МУРОМ\",\"Г\"");
    EXPECT_EQ(broken.FAddress, TParsedAddress{});
    ASSERT_TRUE(broken.Connected());
    EXPECT_FALSE(broken.Cls().qNAME().Active());
    EXPECT_FALSE(broken.Cls().qSOCR().Active());
    EXPECT_FALSE(broken.Cls().qCLADR().Active());
    broken.Disconnect();
  }
  fs::remove(path);
  fs::remove(dir / "norvik-check-fault-zuviduv.ini");
}

}  // namespace
}  // namespace norvik::test
