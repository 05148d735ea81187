// The address check engine against the sample classifier.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "case_file.h"
#include "check/check_address.h"
#include "classifier/fb/query.h"
#include "sample_db.h"
#include "session/session.h"
#include "test_check_util.h"
#include "text/text_routines.h"
#include "text/utf8_cp1251.h"

namespace norvik::test {
namespace {

TEST(CountEqualCodes, Cases) {
  for (const Case& c : LoadCases("check/check_count_equal.txt")) {
    SCOPED_TRACE(c.where());
    TKladrCodes a = ParseCodes(c[0]), b = ParseCodes(c[1]);
    EXPECT_EQ(CountEqualCodes(a, b), std::stoi(c[2]));
    EXPECT_EQ(CountEqualCodes(b, a), std::stoi(c[2]));
  }
}

class CheckAddressTest : public SampleDb {};

// text | House | Corpus | Flat | Index | codes | errors | first error | log lines
TEST_F(CheckAddressTest, Cases) {
  for (const Case& c : LoadCases("check/check_address.txt")) {
    SCOPED_TRACE(c.where() + " " + U(c[0]));
    S().Log().FLogEnabled = true;
    int n = CheckAddress(S(), c[0]);
    const TParsedAddress& a = S().FAddress;
    EXPECT_EQ(U(a.House), U(c[1]));
    EXPECT_EQ(U(a.Corpus), U(c[2]));
    EXPECT_EQ(U(a.Flat), U(c[3]));
    EXPECT_EQ(a.Index, std::stoi(c[4]));
    EXPECT_TRUE(GlobMatch(c[5], FormatKladrCode(a.Codes))) << FormatKladrCode(a.Codes);
    EXPECT_EQ(n, std::stoi(c[6]));
    EXPECT_EQ(S().Log().FErrorCount, n);
    EXPECT_EQ(S().Log().FFirstError, std::stoi(c[7]));
    if (c.f.size() > 8 && !c[8].empty()) ExpectLines(S().Log().FLog, c[8]);
    S().CloseQueries();
  }
}

// Only the first 255 characters are examined: the town standing just past them is never
// seen, and one cut inside its name leaves a stump.
TEST_F(CheckAddressTest, ExaminesTheFirst255Characters) {
  const std::string head = "ВЛАДИМИРСКАЯ ОБЛ,";
  const std::string town = "МУРОМ Г";

  std::string whole = head + std::string(255 - head.size(), ' ') + town;
  ASSERT_EQ(whole.size(), 255 + town.size());
  EXPECT_EQ(CheckAddress(S(), whole), 0);
  EXPECT_EQ(FormatKladrCode(S().FAddress.Codes), "330000000000000");

  std::string cut = head + std::string(252 - head.size(), ' ') + town;  // «МУР» remains
  EXPECT_EQ(CheckAddress(S(), cut), 1);
  ASSERT_GE(S().Log().FLog.size(), 2u);
  EXPECT_EQ(U(S().Log().FLog.back()), U("E     1 L 2: Ошибка в адресе \"МУР\""));

  std::string fits = head + std::string(248 - head.size(), ' ') + town;  // ends at 255
  EXPECT_EQ(CheckAddress(S(), fits), 0);
  EXPECT_EQ(S().FAddress.Codes.CODTOWN > 0, true);
}

// With the log off, error lines are counted but not kept; the engine's own lines stay.
TEST_F(CheckAddressTest, LogOffKeepsOnlyTheEngineLines) {
  S().Log().FLogEnabled = false;
  int n = CheckAddress(S(), ",ВЛАДИМИРСКАЯ,МУРОМ Г,НЕТАКОЙ УЛ");
  S().Log().FLogEnabled = true;
  EXPECT_EQ(n, 2);
  EXPECT_EQ(S().Log().FFirstError, 1);
  ExpectLines(S().Log().FLog,
              "Разбор адреса в подстроке \",ВЛАДИМИРСКАЯ,МУРОМ Г,НЕТАКОЙ УЛ\"\xA6"
              "Коды * * для \"МУРОМ\",\"Г\"");
}

// Every object of the classifier, written out by GET_ADDRESS2 from its own codes, checks
// back to exactly those codes without an error.
TEST_F(CheckAddressTest, EveryObjectChecksBackToItsCodes) {
  std::vector<TKladrCodes> objects = AllObjectCodes(S());
  ASSERT_GT(objects.size(), 0u);

  int failures = 0;
  for (const TKladrCodes& k : objects) {
    TParsedAddress address;
    address.Codes = k;
    std::string text = S().Cls().GetAddressText(address);
    int n = CheckAddress(S(), text);
    if (n != 0 || !(S().FAddress.Codes == k)) {
      ++failures;
      std::ostringstream log;
      for (const std::string& line : S().Log().FLog) log << "\n    " << U(line);
      ADD_FAILURE() << FormatKladrCode(k) << " <" << U(text) << "> gives " << n << " errors and "
                    << FormatKladrCode(S().FAddress.Codes) << log.str();
    }
  }
  S().CloseQueries();
  std::cout << "[ property ] " << objects.size() << " objects checked, " << failures << " failed\n";
}

}  // namespace
}  // namespace norvik::test
