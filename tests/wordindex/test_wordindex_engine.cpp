// The word-index correction engine on the sample classifier: a table of runs, the trace
// lines with the trace on and off, and norvik-cli correct --engine words.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "test_correct_util.h"
#include "text/utf8_cp1251.h"
#include "wordindex/word_index_engine.h"
#include "wordindex/wordindex.h"

namespace norvik::test {
namespace {

class WordIndexTest : public EngineTraceTest {};

TEST_F(WordIndexTest, Runs) {
  // The table's short misspelling would be found by sound if it were long enough.
  ASSERT_GT(C().FindWord("МИРА"), 24);
  ASSERT_EQ(C().FindWordBySound("МИРО"), C().FindWord("МИРА"));
  S().FTraceToMemo = false;
  for (const Case& c : LoadCases("wordindex/wordindex_engine.txt")) {
    SCOPED_TRACE(c.where() + ": " + U(c[0]));
    EXPECT_EQ(U(CorrectByWordIndex(S(), c[0])), U(c[1]));
    if (c[2] == "none")
      EXPECT_TRUE(S().Log().FLog.empty());
    else
      ExpectLog(S().Log().FLog, c[2]);
  }
  EXPECT_TRUE(op_->memo.empty());  // no trace line with the trace off
}

// With the trace on: the text, the name part, per segment its line and the match table of
// each pass, the whole table, and the result (with its house part, as without the trace).
TEST_F(WordIndexTest, TraceLines) {
  S().FTraceToMemo = true;
  std::string r = CorrectByWordIndex(S(), "муром, мечникова 12-3");
  EXPECT_EQ(U(r), U(",МУРОМ Г,МЕЧНИКОВА УЛ,12,3"));
  const int32_t muromw = C().FindWord("МУРОМ"), mechw = C().FindWord("МЕЧНИКОВА");
  std::vector<std::string> want = {
      "МУРОМ, МЕЧНИКОВА 12-3",
      "МУРОМ, МЕЧНИКОВА",
      "==== n 1  2   ====",
      "=== 1 2 ====",
      "1 \"МУРОМ\" IDW=" + std::to_string(muromw) + " IdS=0: n=*",
      "==== n 3  4   ====",
      "=== 3 4 ====",
      "4 \"МЕЧНИКОВА\" IDW=" + std::to_string(mechw) + " IdS=0: n=*",
      "=== 1 4 ====",
      "1 \"МУРОМ\" IDW=*",
      "4 \"МЕЧНИКОВА\" IDW=*",
      ",МУРОМ Г,МЕЧНИКОВА УЛ,12,3",
  };
  ASSERT_EQ(op_->memo.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(GlobMatch(want[i], op_->memo[i]))
        << i << ": <" << U(op_->memo[i]) << "> vs <" << U(want[i]) << ">";

  // The same run with the trace off: no line, the same result.
  op_->memo.clear();
  S().FTraceToMemo = false;
  EXPECT_EQ(U(CorrectByWordIndex(S(), "муром, мечникова 12-3")), U(",МУРОМ Г,МЕЧНИКОВА УЛ,12,3"));
  EXPECT_TRUE(op_->memo.empty());
}

// A match table line: position, quoted text, word id, type id, one-word name, candidate
// count and the candidates; lines only for name words and type words.
TEST_F(WordIndexTest, DumpWordMatchesFormat) {
  S().FTraceToMemo = false;
  wordindex::WordIndexEngine run(S());
  run.Run("ВЛАДИМИРСКАЯ ОБЛ, КОВРОВ, УЛ АБЕЛЬМАНА");
  op_->memo.clear();
  run.DumpWordMatches(run.Lo, run.Hi);
  ASSERT_GE(op_->memo.size(), 2u);
  EXPECT_EQ(op_->memo[0], "=== 1 11 ====");
  const std::regex line(
      R"re((\d+) "([^"]*)" IDW=(-?\d+) IdS=(-?\d+): n=(-?\d+) (-?\d+) \(([-\d,]*)\))re");
  for (std::size_t i = 1; i < op_->memo.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(op_->memo[i], m, line)) << U(op_->memo[i]);
    const int p = std::stoi(m[1]);
    const auto& e = run.Matcher().M[p];
    EXPECT_EQ(m[2].str(), S().FWords[p].Str());
    EXPECT_EQ(std::stoi(m[3]), e.IDW);
    EXPECT_EQ(std::stoi(m[4]), e.IdS);
    EXPECT_TRUE(e.IDW > 24 || e.IdS > 0);
    EXPECT_EQ(std::stoi(m[6]), e.CandCount);
  }
  // ОБЛ (an abbreviation with no word id) and АБЕЛЬМАНА (a name word) have lines.
  auto has = [&](const std::string& text) {
    for (const std::string& l : op_->memo)
      if (l.find("\"" + text + "\"") != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("ОБЛ"));
  EXPECT_TRUE(has("АБЕЛЬМАНА"));
  EXPECT_FALSE(has(","));
}

// A lookup fault ends the run and reaches the caller; the result so far stays readable.
TEST_F(WordIndexTest, ALookupFaultPropagates) {
  S().FTraceToMemo = false;
  wordindex::WordIndexEngine run(S());
  S().Disconnect();
  EXPECT_ANY_THROW(run.Run("МУРОМ МЕЧНИКОВА"));
  EXPECT_EQ(run.Result(), ",");  // the postal-index step had started it
  S().ConnectDatabase();
  ASSERT_TRUE(S().Connected());
}

std::string Arg(const char* cp1251) { return Cp1251ToUtf8(cp1251); }

TEST_F(WordIndexTest, CliOneAddress) {
  CliRun r = RunCli({"correct", "--engine", "words", Arg("муром, мечникова 12-3")}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.size(), 1u) << r.err;
  EXPECT_EQ(r.out[0], Arg(",МУРОМ Г,МЕЧНИКОВА УЛ,12,3"));

  r = RunCli({"correct", "--engine", "words", "--trace", "--log", Arg("муром, мечникова 12-3")},
             "");
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.size(), 1u + 12u + 2u) << r.err;
  EXPECT_EQ(r.out[0], Arg(",МУРОМ Г,МЕЧНИКОВА УЛ,12,3"));
  EXPECT_EQ(r.out[1], Arg("МУРОМ, МЕЧНИКОВА 12-3"));
  EXPECT_EQ(r.out[3], "==== n 1  2   ====");
  EXPECT_EQ(r.out[12], Arg(",МУРОМ Г,МЕЧНИКОВА УЛ,12,3"));
  EXPECT_EQ(r.out[13], Arg("E     2 L 1: Замена сокращения \"\" на  \"Г\""));

  r = RunCli({"correct", "--engine", "words", "--codes", "33", Arg("муром")}, "");
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(r.out.empty());
}

// One line out per line in, as the batch correction with "New" writes it.
TEST_F(WordIndexTest, CliLines) {
  const std::vector<std::string> in = {"г муром ул мечникова дом 5", "", "яяяя",
                                       "владимирская обл г ковров ул абельмана 3"};
  std::string input;
  for (const std::string& l : in) input += Arg(l.c_str()) + "\n";
  CliRun r = RunCli({"correct", "--engine", "words", "-"}, input);
  EXPECT_EQ(r.status, 0) << r.err;
  // The error count of the check, the code, and the classifier's text (with the house
  // part) or the engine's text.
  const std::vector<std::string> want = {
      "0\t330000050000016\t,602262,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,МЕЧНИКОВА УЛ,Д 5,,",
      "\t\t",
      "1\t000000000000000\t,,ЯЯЯЯ",
      "0\t330000030000006\t,601900,ВЛАДИМИРСКАЯ ОБЛ,,КОВРОВ Г,,АБЕЛЬМАНА УЛ,3,,",
  };
  for (std::size_t i = 0; i < in.size(); ++i) EXPECT_EQ(r.out[i], Arg(want[i].c_str())) << i;
  EXPECT_TRUE(r.err.empty()) << r.err;

  // With --trace the trace goes to standard error, each line after its input line number.
  r = RunCli({"correct", "--engine", "words", "--trace", "-"}, Arg("муром\n"));
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.out.size(), 1u);
  EXPECT_NE(r.err.find("1: ==== n 1  1   ===="), std::string::npos) << r.err;
}

}  // namespace
}  // namespace norvik::test
