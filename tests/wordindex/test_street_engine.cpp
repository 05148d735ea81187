// The street correction engine on the sample classifier: a table of runs within codes of
// several depths, what it leaves alone, its trace lines, and norvik-cli correct --engine
// street.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_runner.h"
#include "test_correct_util.h"
#include "text/utf8_cp1251.h"
#include "wordindex/street_engine.h"
#include "wordindex/wordindex.h"

namespace norvik::test {
namespace {

class StreetTest : public EngineTraceTest {
 protected:
  static TParsedAddress Context(const std::string& codes) {
    TParsedAddress c;
    c.Codes = ParseCodes(codes + " 0");
    return c;
  }
};

TEST_F(StreetTest, Runs) {
  S().FTraceToMemo = false;
  for (const Case& c : LoadCases("wordindex/street_engine.txt")) {
    SCOPED_TRACE(c.where() + ": " + U(c[1]));
    EXPECT_EQ(U(CorrectStreet(S(), Context(c[0]), c[1])), U(c[2]));
    if (c[3] == "none")
      EXPECT_TRUE(S().Log().FLog.empty()) << Joined(S().Log().FLog);
    else
      ExpectLog(S().Log().FLog, c[3]);
  }
  EXPECT_TRUE(op_->memo.empty());
}

// The engine works on copies: the caller's record and FAddress stay as they were, while
// the engine's own context is narrowed by the objects found.
TEST_F(StreetTest, LeavesTheCallersRecordAndFAddress) {
  S().FTraceToMemo = false;
  TParsedAddress caller = Context("33 0 0 0");
  caller.Index = 602262;
  S().FAddress = Context("1 2 3 4");
  const TParsedAddress before = S().FAddress;
  wordindex::StreetEngine run(S(), caller);
  EXPECT_EQ(U(run.Run("МУРОМ, МЕЧНИКОВА")), U(",МУРОМ Г,МЕЧНИКОВА УЛ"));
  EXPECT_EQ(FormatCodes(caller.Codes), FormatCodes(ParseCodes("33 0 0 0 0")));
  EXPECT_EQ(FormatCodes(S().FAddress.Codes), FormatCodes(before.Codes));
  EXPECT_EQ(FormatCodes(run.Matcher().Context.Codes), FormatCodes(ParseCodes("33 0 5 0 0")));
  EXPECT_EQ(run.Matcher().Context.Index, 602262);
  EXPECT_EQ(run.Matcher().Base.CODREG, 33);
}

// With the trace on: the text at the start and the result at the end; the result is the
// one of the run with the trace off.
TEST_F(StreetTest, TraceLines) {
  S().FTraceToMemo = true;
  EXPECT_EQ(U(CorrectStreet(S(), Context("33 0 5 0"), "мечникова")), U(",МЕЧНИКОВА УЛ"));
  std::vector<std::string> want = {"МЕЧНИКОВА", ",МЕЧНИКОВА УЛ"};
  EXPECT_EQ(op_->memo, want);
  op_->memo.clear();
  EXPECT_EQ(U(CorrectStreet(S(), Context("33 0 5 0"), "ЯЯЯЯ,")), U(",ЯЯЯЯ,"));
  op_->memo.clear();
  S().FTraceToMemo = false;
  EXPECT_EQ(U(CorrectStreet(S(), Context("33 0 5 0"), "мечникова")), U(",МЕЧНИКОВА УЛ"));
  EXPECT_TRUE(op_->memo.empty());
}

std::string Arg(const char* cp1251) { return Cp1251ToUtf8(cp1251); }

TEST_F(StreetTest, Cli) {
  CliRun r =
      RunCli({"correct", "--engine", "street", "--codes", "33,0,5,0", Arg("пер мечникова")}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.size(), 1u) << r.err;  // no codes line: the engine gives none back
  EXPECT_EQ(r.out[0], Arg(",МЕЧНИКОВА УЛ"));

  // Empty and missing codes are 0, as empty code boxes: they do not restrict.
  r = RunCli(
      {"correct", "--engine", "street", "--codes", "33,,5", "--log", "--trace", Arg("мечникова")},
      "");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> want = {Arg(",МЕЧНИКОВА УЛ"), Arg("МЕЧНИКОВА"), Arg(",МЕЧНИКОВА УЛ"),
                                   Arg("E     2 L 1: Замена сокращения \"\" на  \"УЛ\"")};
  EXPECT_EQ(r.out, want);

  // Without --codes nothing restricts.
  r = RunCli({"correct", "--engine", "street", Arg("муром, мечникова")}, "");
  ASSERT_EQ(r.out.size(), 1u) << r.err;
  EXPECT_EQ(r.out[0], Arg(",МУРОМ Г,МЕЧНИКОВА УЛ"));

  // One line out per line in.
  r = RunCli({"correct", "--engine", "street", "--codes", "33,0,5,0", "-"},
             Arg("мечникова\n\nабельмана\n"));
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.size(), 3u) << r.err;
  // The check of the street alone: a street of Муром is found by its name and type; a
  // street of another town is no object of the classifier under that name and type.
  EXPECT_EQ(r.out[0],
            Arg("0\t330000050000016\t,602262,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,МЕЧНИКОВА УЛ,,,"));
  EXPECT_EQ(r.out[1], "\t\t");
  EXPECT_EQ(r.out[2], Arg("1\t000000000000000\t,АБЕЛЬМАНА"));
}

}  // namespace
}  // namespace norvik::test
