// norvik-cli check: one address with its report, or one address a line from stdin.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "check/check_address.h"
#include "check/check_report.h"
#include "cli_runner.h"
#include "sample_db.h"
#include "test_check_util.h"
#include "text/text_routines.h"

namespace norvik::test {
namespace {

namespace fs = std::filesystem;

class CheckCliTest : public SampleDb {
 protected:
  // What the engine itself gives for one UTF-8 line, as the command writes it.
  std::string Expected(const std::string& utf8) {
    std::string text = *Utf8ToCp1251(utf8);
    int n = CheckAddress(S(), UpperCyr(text));
    std::string line = std::to_string(n) + "\t" + FormatKladrCode(S().FAddress.Codes) + "\t" +
                       U(C().GetAddressText(S().FAddress));
    S().CloseQueries();
    return line;
  }
};

TEST_F(CheckCliTest, OneAddressPrintsTheReportAndTheResult) {
  const std::string typed = "\xD0\xBC\xD1\x83\xD1\x80\xD0\xBE\xD0\xBC \xD0\xB3";  // «муром г»
  CliRun r = RunCli({"check", typed}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  CheckReport want = RunCheckReport(S(), *Utf8ToCp1251(typed));
  ASSERT_EQ(r.out.size(), want.memo.size() + 1);
  for (size_t i = 0; i < want.memo.size(); ++i) EXPECT_EQ(r.out[i], U(want.memo[i]));
  EXPECT_EQ(r.out.back(), U(want.result));
  EXPECT_EQ(r.out[0], U("Проверка адреса \"муром г\""));
}

TEST_F(CheckCliTest, LinesFromStandardInput) {
  const std::vector<std::string> lines = {
      ",600000,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,СОВЕТСКИЙ Б. ПЕР,Д 7,,К 12",
      "муром г,ленина ул,д 5\r",  // a CR before the line end is not part of the address
      "",
      "ковров лесная 12а 40",
  };
  std::string input;
  std::vector<std::string> utf8;
  for (const std::string& l : lines) {
    utf8.push_back(U(l));
    input += utf8.back() + "\n";
  }
  CliRun r = RunCli({"check", "-"}, input);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.out.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string l = utf8[i];
    if (!l.empty() && l.back() == '\r') l.pop_back();
    EXPECT_EQ(r.out[i], Expected(l)) << "line " << i + 1;
  }
  EXPECT_EQ(r.out[2], "1\t000000000000000\t");
}

// A line with a character that has no cp1251 form is marked and named on stderr; the run
// goes on and ends with a non-zero status.
TEST_F(CheckCliTest, UnconvertibleLineIsMarkedAndTheRunGoesOn) {
  const std::string good = U("МУРОМ Г");
  const std::string bad = "\xE4\xB8\xAD " + good;  // a CJK character first
  CliRun r = RunCli({"check", "-"}, good + "\n" + bad + "\n" + good + "\n");
  EXPECT_NE(r.status, 0);
  ASSERT_EQ(r.out.size(), 3u);
  EXPECT_EQ(r.out[0], Expected(good));
  EXPECT_EQ(r.out[1], "-1\t\t");
  EXPECT_EQ(r.out[2], r.out[0]);
  EXPECT_NE(r.err.find("line 2"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("line 1:"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("line 3:"), std::string::npos) << r.err;
}

// A database fault on a line is reported for that line and the run goes on.
TEST_F(CheckCliTest, DatabaseFaultOnALineIsReportedAndTheRunGoesOn) {
  const std::string path =
      (fs::temp_directory_path() / ("norvik-check-cli-fault-" + std::to_string(getpid()) + ".fdb"))
          .string();
  fs::remove(path);
  MakeClassifierWithoutObjects(path);
  CliRun r = RunCli({"check", "-"}, U("МУРОМ Г\nмуром г\n"), path);
  fs::remove(path);
  EXPECT_NE(r.status, 0);
  ASSERT_EQ(r.out.size(), 2u);
  EXPECT_EQ(r.out[0], "-1\t\t");
  EXPECT_EQ(r.out[1], "-1\t\t");
  EXPECT_NE(r.err.find("line 1:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("line 2:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("2 of 2 lines"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace norvik::test
