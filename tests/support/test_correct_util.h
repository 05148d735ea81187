// The table runner of the correction tests. A case line:
//   engine | context | text | result | FAddress codes | context after | log
// engine: free (CorrectAddress) or context (CorrectAddressInContext).
// context: the five codes the context engine starts from ("33 0 0 0 0"); "-" for free.
// result: the returned text. Codes: five integers, always given.
// context after: the context's codes when the run has ended (context engine); "-" for
// the free engine.
// log (optional): the whole log, one line for one, separated by ¦, each line a pattern in
// which * stands for any text; "none" for an empty log. When given, the error count must
// equal the number of error lines.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_file.h"
#include "correct/correct.h"
#include "sample_db.h"
#include "test_check_util.h"

namespace norvik::test {

class CorrectTest : public SampleDb {
 protected:
  // Runs one case; the log is kept (FLogEnabled true), as the interactive commands do.
  void RunCase(const Case& c) {
    SCOPED_TRACE(c.where() + ": " + U(c[2]));
    S().Log().FLogEnabled = true;
    const std::string& engine = c[0];
    std::string result;
    TParsedAddress context;
    if (engine == "free") {
      result = CorrectAddress(S(), c[2]);
    } else {
      ASSERT_EQ(engine, "context") << "engine";
      context.Codes = ParseCodes(c[1]);
      result = CorrectAddressInContext(S(), context, c[2]);
    }
    EXPECT_EQ(U(result), U(c[3])) << "result";
    EXPECT_EQ(FormatCodes(S().FAddress.Codes), FormatCodes(ParseCodes(c[4]))) << "FAddress";
    if (c[5] != "-") {
      EXPECT_EQ(FormatCodes(context.Codes), FormatCodes(ParseCodes(c[5]))) << "context after";
    }
    if (c.f.size() > 6 && !c[6].empty()) {
      const auto& lines = S().Log().FLog;
      if (c[6] == "none") {
        EXPECT_TRUE(lines.empty()) << "log:" << Joined(lines);
      } else {
        ExpectLog(lines, c[6]);
        int errors = 0;
        for (const std::string& l : lines)
          if (l.rfind("E ", 0) == 0) ++errors;
        EXPECT_EQ(S().Log().FErrorCount, errors) << "error count";
      }
    }
  }

  void RunFile(const std::string& name) {
    auto cases = LoadCases(name);
    ASSERT_FALSE(cases.empty()) << name;
    for (const Case& c : cases) RunCase(c);
    S().CloseQueries();
  }

  // Expected lines separated by '¦' (cp1251 0xA6), each written «like this» or bare.
  static std::vector<std::string> ExpectedLines(const std::string& field) {
    std::vector<std::string> out = SplitExpected(field);
    for (std::string& part : out) {
      if (!part.empty() && part.front() == '\xAB') part.erase(0, 1);
      if (!part.empty() && part.back() == '\xBB') part.pop_back();
    }
    return out;
  }

  static void ExpectLog(const std::vector<std::string>& lines, const std::string& field) {
    std::vector<std::string> want = ExpectedLines(field);
    ASSERT_EQ(lines.size(), want.size()) << "log:" << Joined(lines);
    for (std::size_t i = 0; i < want.size(); ++i)
      EXPECT_TRUE(GlobMatch(want[i], lines[i])) << "log line " << i + 1 << ": <" << U(lines[i])
                                                << "> does not match <" << U(want[i]) << ">";
  }

  static std::string FormatCodes(const TKladrCodes& k) {
    std::string r;
    for (int j = 0; j < 5; ++j) r += (j ? " " : "") + std::to_string(k[j]);
    return r;
  }

  static std::string Joined(const std::vector<std::string>& lines) {
    std::string r;
    for (const std::string& l : lines) r += "\n    " + U(l);
    return r;
  }
};

// The word-index and street engine tests: each test starts with an empty memo and the log
// kept, and leaves the trace on and the queries closed for the next.
class EngineTraceTest : public CorrectTest {
 protected:
  void SetUp() override {
    CorrectTest::SetUp();
    op_->memo.clear();
    S().Log().FLogEnabled = true;
  }
  void TearDown() override {
    S().FTraceToMemo = true;
    S().CloseQueries();
  }
};

}  // namespace norvik::test
