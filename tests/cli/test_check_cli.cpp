// norvik-cli check: one address with its report, or one address a line from stdin.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "case_file.h"
#include "cli_runner.h"
#include "sample_db.h"
#include "test_check_util.h"

namespace norvik::test {
namespace {

namespace fs = std::filesystem;

// Runs the check command as a child program and compares its output, its messages and its exit
// status. An address given as an argument yields a report of several lines that ends with the
// normalized address. With "-" the addresses come from standard input, and each input line gets
// one output line of three tab-separated fields: the error count, a 15-digit object code and the
// normalized text. A line that could not be checked gets -1 and two empty fields, so output line i
// still answers input line i, which the tests rely on when they index the output.
class CheckCliTest : public SampleDb {};

TEST_F(CheckCliTest, OneAddressPrintsTheReportAndTheResult) {
  const std::string typed = "\xD0\xBC\xD1\x83\xD1\x80\xD0\xBE\xD0\xBC \xD0\xB3";  // «муром г»
  CliRun r = RunCli({"check", typed}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> want;
  // These are patterns for GlobMatch: the two asterisks in the third line let the codes found for
  // the two words vary, while the rest of that line is fixed.
  for (const char* line :
       {"Проверка адреса \"муром г\"", "Разбор адреса в подстроке \"МУРОМ Г\"",
        "Коды * * для \"МУРОМ\",\"Г\"", "Index    = 0", "Region   = 33", "District = 0",
        "Town     = 5", "Punkt    = 0", "Street   = 0", "602200,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,,,,"})
    want.push_back(U(line));
  ASSERT_EQ(r.out.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(GlobMatch(want[i], r.out[i])) << r.out[i] << " vs " << want[i];
}

// Feeds the output of correct into check: every corrected text must come back with no errors and
// otherwise unchanged.
TEST_F(CheckCliTest, TakesTheMatchEnginesTextAsItStands) {
  const std::vector<Case> cases = LoadCases("cli/match_text_checked.txt");
  ASSERT_FALSE(cases.empty());
  std::string addresses;
  for (const Case& c : cases) addresses += U(c[0]) + "\n";
  const CliRun corrected = RunCli({"correct", "--engine", "match", "-"}, addresses);
  ASSERT_EQ(corrected.out.size(), cases.size()) << corrected.err;
  std::string texts;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string& line = corrected.out[i];
    const std::string text = line.substr(line.rfind('\t') + 1);
    // The corrected text starts with an empty field, hence the extra comma. Check drops that
    // field, so ",X" goes in here and X is expected back below.
    EXPECT_EQ(text, "," + U(cases[i][1])) << cases[i].where();
    texts += text + "\n";
  }
  const CliRun checked = RunCli({"check", "-"}, texts);
  ASSERT_EQ(checked.out.size(), cases.size()) << checked.err;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string& line = checked.out[i];
    // The tab is part of the comparison, so only a count of exactly 0 passes.
    EXPECT_EQ(line.substr(0, 2), "0\t") << cases[i].where() << ": " << line;
    EXPECT_EQ(line.substr(line.rfind('\t') + 1), U(cases[i][1])) << cases[i].where();
  }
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
  // Two of these lines have errors, yet the status is 0: in line mode the errors show in the first
  // field, whereas a single address with errors exits with 3.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // An empty line names no object: one error.
  const std::vector<std::string> want = {
      U("0\t330000050000031\t600000,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,СОВЕТСКИЙ Б. ПЕР,Д 7,,К 12"),
      U("0\t330000050000012\t602267,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,ЛЕНИНА УЛ,Д 5,,"),
      "1\t000000000000000\t", "1\t000000000000000\t"};
  EXPECT_EQ(r.out, want);
}

// A line with a character that has no cp1251 form is marked and named on stderr; the run
// goes on and ends with a non-zero status.
TEST_F(CheckCliTest, UnconvertibleLineIsMarkedAndTheRunGoesOn) {
  const std::string good = U("МУРОМ Г");
  const std::string bad = "\xE4\xB8\xAD " + good;  // a CJK character first
  CliRun r = RunCli({"check", "-"}, good + "\n" + bad + "\n" + good + "\n");
  EXPECT_NE(r.status, 0);
  ASSERT_EQ(r.out.size(), 3u);
  EXPECT_EQ(r.out[0], U("0\t330000050000000\t602200,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,,,,"));
  EXPECT_EQ(r.out[1], "-1\t\t");
  // The same address before and after the bad line must give the same answer.
  EXPECT_EQ(r.out[2], r.out[0]);
  EXPECT_NE(r.err.find(U("строка 2: не проверена")), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(U("строка 1:")), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(U("строка 3:")), std::string::npos) << r.err;
}

// A database fault on a line is reported for that line and the run goes on.
TEST_F(CheckCliTest, DatabaseFaultOnALineIsReportedAndTheRunGoesOn) {
  const std::string path =
      (fs::temp_directory_path() / ("norvik-check-cli-fault-" + std::to_string(getpid()) + ".fdb"))
          .string();
  fs::remove(path);
  MakeClassifierWithoutObjects(path);
  CliRun r = RunCli({"check", "-"}, U("МУРОМ Г\nмуром г\n"), path);
  // Removed before the assertions, since a failed ASSERT leaves the test at once and would leave
  // the file behind.
  fs::remove(path);
  EXPECT_NE(r.status, 0);
  ASSERT_EQ(r.out.size(), 2u);
  EXPECT_EQ(r.out[0], "-1\t\t");
  EXPECT_EQ(r.out[1], "-1\t\t");
  EXPECT_NE(r.err.find(U("строка 1:")), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(U("строка 2:")), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(U("2 из 2 строк стандартного ввода не проверены")), std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace norvik::test
