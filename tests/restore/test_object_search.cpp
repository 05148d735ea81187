// The object search by name on the sample classifier.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "case_file.h"
#include "restore/code_text.h"
#include "restore/object_search.h"
#include "sample_db.h"
#include "test_check_util.h"

namespace norvik::test {
namespace {

using namespace norvik::restore;

TEST(ObjectSearchText, Cases) {
  for (const Case& c : LoadCases("restore/object_search_text.txt")) {
    SCOPED_TRACE(c.where() + " " + U(c[0]));
    if (c[1] == "error") {
      EXPECT_THROW(SplitSearchText(c[0]), NotAnInteger);
      continue;
    }
    TObjectSearchText t = SplitSearchText(c[0]);
    EXPECT_EQ(t.Region, std::stoi(c[1]));
    EXPECT_EQ(U(t.Name), U(c[2]));
  }
}

// Expected lines (cp1251 literals) as UTF-8, to compare with what Found gives.
std::vector<std::string> V(std::vector<std::string> lines) {
  for (std::string& l : lines) l = U(l);
  return lines;
}

class ObjectSearchTest : public SampleDb {
 protected:
  std::vector<std::string> Search(const std::string& text) {
    std::vector<std::string> memo;
    btnObjectListClick(S(), text, memo);
    return memo;
  }
  // The found lines without the heading, sorted (the view's order is its own).
  std::vector<std::string> Found(const std::string& text) {
    std::vector<std::string> memo = Search(text);
    EXPECT_FALSE(memo.empty());
    if (memo.empty()) return memo;
    EXPECT_EQ(U(memo[0]), U("Поиск имени " + text));
    std::vector<std::string> rows(memo.begin() + 1, memo.end());
    std::sort(rows.begin(), rows.end());
    for (std::string& r : rows) r = U(r);
    return rows;
  }
};

TEST_F(ObjectSearchTest, NamesStartingWithTheText) {
  // Each with its type and its parents from the region down.
  const std::vector<std::string> murom =
      V({"МУРОМ 33, 0, 5, 0, 0 Г (ВЛАДИМИРСКАЯ ОБЛ)",
         "МУРОМСКАЯ 33, 0, 1, 0, 39 УЛ (ВЛАДИМИРСКАЯ ОБЛ, ВЛАДИМИР Г)",
         "МУРОМСКАЯ 33, 0, 3, 0, 29 УЛ (ВЛАДИМИРСКАЯ ОБЛ, КОВРОВ Г)",
         "МУРОМСКАЯ 33, 0, 5, 0, 18 УЛ (ВЛАДИМИРСКАЯ ОБЛ, МУРОМ Г)",
         "МУРОМСКАЯ 33, 14, 1, 0, 3 УЛ (ВЛАДИМИРСКАЯ ОБЛ, СУДОГОДСКИЙ Р-Н, СУДОГДА Г)",
         "МУРОМСКИЙ 33, 0, 1, 0, 73 ПЕР (ВЛАДИМИРСКАЯ ОБЛ, ВЛАДИМИР Г)",
         "МУРОМСКИЙ 33, 10, 0, 0, 0 Р-Н (ВЛАДИМИРСКАЯ ОБЛ)",
         "МУРОМЦЕВО 33, 14, 0, 1, 0 П (ВЛАДИМИРСКАЯ ОБЛ, СУДОГОДСКИЙ Р-Н)"});
  EXPECT_EQ(Found("МУРОМ"), murom);
  // Trimmed and upper-cased.
  EXPECT_EQ(Found(" муром "), murom);
  EXPECT_EQ(Found("33, муром"), murom);
  EXPECT_EQ(Found("МУРОМЦ"),
            V({"МУРОМЦЕВО 33, 14, 0, 1, 0 П (ВЛАДИМИРСКАЯ ОБЛ, СУДОГОДСКИЙ Р-Н)"}));
  // The name of 40 characters, whole; a region has no parents.
  EXPECT_EQ(Found("ХАНТЫ-МАНСИЙСКИЙ АВТОНОМНЫЙ ОКРУГ - ЮГРА"),
            V({"ХАНТЫ-МАНСИЙСКИЙ АВТОНОМНЫЙ ОКРУГ - ЮГРА 86, 0, 0, 0, 0 АО"}));
}

// The objects named exactly as typed come first, then the others by name.
TEST_F(ObjectSearchTest, ExactNamesFirst) {
  std::vector<std::string> memo = Search("33,ВЛАДИМИР");
  ASSERT_GE(memo.size(), 4u);
  EXPECT_EQ(U(memo[1]), U("ВЛАДИМИР 33, 0, 1, 0, 0 Г (ВЛАДИМИРСКАЯ ОБЛ)"));
  EXPECT_EQ(U(memo[2]), U("ВЛАДИМИРСКАЯ 33, 0, 0, 0, 0 ОБЛ"));
  memo = Search("МУРОМСКИЙ");
  ASSERT_EQ(memo.size(), 3u);
  EXPECT_EQ(U(memo[1]), U("МУРОМСКИЙ 33, 0, 1, 0, 73 ПЕР (ВЛАДИМИРСКАЯ ОБЛ, ВЛАДИМИР Г)"));
  EXPECT_EQ(U(memo[2]), U("МУРОМСКИЙ 33, 10, 0, 0, 0 Р-Н (ВЛАДИМИРСКАЯ ОБЛ)"));
  memo = Search("МУРОМСК");  // no object named so: by name and codes
  ASSERT_EQ(memo.size(), 7u);
  EXPECT_EQ(U(memo[1].substr(0, 25)), U("МУРОМСКАЯ 33, 0, 1, 0, 39"));
  EXPECT_EQ(U(memo[6].substr(0, 25)), U("МУРОМСКИЙ 33, 10, 0, 0, 0"));
}

TEST_F(ObjectSearchTest, TheRegionBeforeTheCommaNarrowsTheSearch) {
  const std::vector<std::string> everywhere =
      V({"ПОКРОВ 33, 11, 2, 0, 0 Г (ВЛАДИМИРСКАЯ ОБЛ, ПЕТУШИНСКИЙ Р-Н)",
         "ПОКРОВ 37, 9, 0, 2, 0 Д (ИВАНОВСКАЯ ОБЛ, ЛЕЖНЕВСКИЙ Р-Н)",
         "ПОКРОВКА 77, 0, 0, 0, 21 УЛ (МОСКВА Г)",
         "ПОКРОВСКИЙ 33, 2, 1, 0, 16 ПЕР (ВЛАДИМИРСКАЯ ОБЛ, ВЯЗНИКОВСКИЙ Р-Н, ВЯЗНИКИ Г)"});
  EXPECT_EQ(Found("ПОКР"), everywhere);
  // Region 0 (or below) adds no filter.
  EXPECT_EQ(Found("0,ПОКР"), everywhere);
  EXPECT_EQ(Found("-1,ПОКР"), everywhere);
  EXPECT_EQ(Found("33,ПОКР"), (std::vector<std::string>{everywhere[0], everywhere[3]}));
  EXPECT_EQ(Found("37,ПОКР"), (std::vector<std::string>{everywhere[1]}));
  EXPECT_EQ(Found("44,ПОКР"), (std::vector<std::string>{}));
}

TEST_F(ObjectSearchTest, NothingFoundLeavesTheHeadingAlone) {
  EXPECT_EQ(Found("НЕБЫВАЛОЕ"), (std::vector<std::string>{}));
  // Longer than any name.
  EXPECT_EQ(Found(std::string(50, '\xC0')), (std::vector<std::string>{}));
  EXPECT_FALSE(C().qNAME().Active());
}

// At most 100 rows, by name and codes (no object is named exactly "" or "С").
TEST_F(ObjectSearchTest, AtMostOneHundredRows) {
  for (const std::string prefix : {"", "С"}) {
    SCOPED_TRACE(U(prefix));
    fb::Query q(C().Connection());
    q.SetSQL(
        "select NAME, CREGN, CDIST, CTOWN, CPNKT, CSTRT from VCLADR WHERE NAME STARTING WITH ?N "
        "order by NAME, CREGN, CDIST, CTOWN, CPNKT, CSTRT");
    q.SetParam("N", prefix);
    std::vector<std::string> all;
    for (q.Execute(); !q.Eof(); q.Next())
      all.push_back(q.Str(1) + " " + q.Str(2) + ", " + q.Str(3) + ", " + q.Str(4) + ", " +
                    q.Str(5) + ", " + q.Str(6));
    ASSERT_GT(all.size(), 100u);
    std::vector<std::string> memo = Search(prefix);
    ASSERT_EQ(memo.size(), 101u);
    EXPECT_EQ(Utf8ToCp1251(U(memo[0])), "Поиск имени " + prefix);
    for (std::size_t i = 0; i < 100; ++i)  // the name and codes, then the type
      EXPECT_EQ(memo[i + 1].rfind(all[i] + " ", 0), 0u) << i << ": " << U(memo[i + 1]);
  }
}

TEST_F(ObjectSearchTest, ABadRegionPartEndsTheActionBeforeTheMemoIsCleared) {
  for (const char* text : {",ПОКР", "X,ПОКР", "3 3,ПОКР"}) {
    std::vector<std::string> memo = {"kept"};
    EXPECT_THROW(btnObjectListClick(S(), text, memo), NotAnInteger) << U(text);
    EXPECT_EQ(memo, V({"kept"}));
  }
}

// The name is a bound parameter: the SQL text never holds it.
TEST_F(ObjectSearchTest, TheNameIsBoundNotWrittenIntoTheQuery) {
  const std::string order =
      "\norder by case when NAME = cast(?EXACT as varchar(40)) then 0 else 1 end, "
      "NAME, CREGN, CDIST, CTOWN, CPNKT, CSTRT";
  const std::string kEverywhere = "select * from VCLADR WHERE NAME STARTING WITH ?NAME" + order;
  const std::string kWithRegion =
      "select * from VCLADR WHERE NAME STARTING WITH ?NAME\nand CREGN=?CREGN" + order;
  ASSERT_TRUE(OpenObjectSearch(S(), "МУРОМ", 33));
  EXPECT_EQ(C().qNAME().SQL(), kWithRegion);
  EXPECT_EQ(U(C().qNAME().Str(1)).substr(0, 10), U("МУРОМ"));
  ASSERT_TRUE(OpenObjectSearch(S(), "МУРОМ", 0));
  EXPECT_EQ(C().qNAME().SQL(), kEverywhere);
  // A quote in the name neither breaks the query nor changes its text: the query runs
  // (it stays open, where a failed one is closed) and simply finds no such name.
  for (const char* name : {"МУРОМ'", "' OR ''='", "'", "МУРОМ' OR NAME STARTING WITH 'М"}) {
    SCOPED_TRACE(U(name));
    EXPECT_FALSE(OpenObjectSearch(S(), name, 33));
    EXPECT_TRUE(C().qNAME().Active());
    EXPECT_EQ(C().qNAME().SQL(), kWithRegion);
  }
  C().qNAME().Close();
  // The same through the button: the heading holds the text as typed, nothing else.
  EXPECT_EQ(V(Search("33,МУРОМ' OR ''='")), V({"Поиск имени 33,МУРОМ' OR ''='"}));
}

TEST(ObjectSearchOffline, NotConnectedIsNotFound) {
  fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
  RecordingOperator op;
  const std::string ini = (std::filesystem::temp_directory_path() /
                           ("norvik-test-search-" + std::to_string(getpid()) + ".ini"))
                              .string();
  {
    Session s(op, ini);
    EXPECT_FALSE(OpenObjectSearch(s, "МУРОМ", 0));
    EXPECT_FALSE(s.Connected());
  }  // the session writes its settings back when it ends
  std::filesystem::remove(ini);
}

}  // namespace
}  // namespace norvik::test
