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
  for (const Case& c : LoadCases("object_search_text.txt")) {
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
  EXPECT_EQ(Found("МУРОМ"),
            V({"МУРОМ 33, 0, 5, 0, 0", "МУРОМСКАЯ 33, 0, 1, 0, 39",
                                      "МУРОМСКАЯ 33, 0, 3, 0, 29", "МУРОМСКАЯ 33, 0, 5, 0, 18",
                                      "МУРОМСКАЯ 33, 14, 1, 0, 3", "МУРОМСКИЙ 33, 0, 1, 0, 73",
                                      "МУРОМСКИЙ 33, 10, 0, 0, 0", "МУРОМЦЕВО 33, 14, 0, 1, 0"}));
  EXPECT_EQ(Found("МУРОМЦ"), V({"МУРОМЦЕВО 33, 14, 0, 1, 0"}));
  // The name of 40 characters, whole.
  EXPECT_EQ(Found("ХАНТЫ-МАНСИЙСКИЙ АВТОНОМНЫЙ ОКРУГ - ЮГРА"),
            V({"ХАНТЫ-МАНСИЙСКИЙ АВТОНОМНЫЙ ОКРУГ - ЮГРА 86, 0, 0, 0, 0"}));
}

TEST_F(ObjectSearchTest, TheRegionBeforeTheCommaNarrowsTheSearch) {
  const std::vector<std::string> everywhere = V({"ПОКРОВ 33, 11, 2, 0, 0", "ПОКРОВ 37, 9, 0, 2, 0",
                                               "ПОКРОВКА 77, 0, 0, 0, 21",
                                               "ПОКРОВСКИЙ 33, 2, 1, 0, 16"});
  EXPECT_EQ(Found("ПОКР"), everywhere);
  // Region 0 (or below) adds no filter.
  EXPECT_EQ(Found("0,ПОКР"), everywhere);
  EXPECT_EQ(Found("-1,ПОКР"), everywhere);
  EXPECT_EQ(Found("33,ПОКР"),
            V({"ПОКРОВ 33, 11, 2, 0, 0", "ПОКРОВСКИЙ 33, 2, 1, 0, 16"}));
  EXPECT_EQ(Found("37,ПОКР"), V({"ПОКРОВ 37, 9, 0, 2, 0"}));
  EXPECT_EQ(Found("44,ПОКР"), (std::vector<std::string>{}));
}

TEST_F(ObjectSearchTest, NothingFoundLeavesTheHeadingAlone) {
  // The name as typed: the classifier's names are upper case.
  EXPECT_EQ(Found("муром"), (std::vector<std::string>{}));
  EXPECT_EQ(Found("НЕБЫВАЛОЕ"), (std::vector<std::string>{}));
  // Longer than any name.
  EXPECT_EQ(Found(std::string(50, '\xC0')), (std::vector<std::string>{}));
  EXPECT_FALSE(C().qNAME().Active());
}

// At most 100 rows, in the order the view gives them.
TEST_F(ObjectSearchTest, AtMostOneHundredRows) {
  for (const std::string prefix : {"", "С"}) {
    SCOPED_TRACE(U(prefix));
    fb::Query q(C().Connection());
    q.SetSQL("select NAME, CREGN, CDIST, CTOWN, CPNKT, CSTRT from VCLADR WHERE NAME STARTING WITH ?N");
    q.SetParam("N", prefix);
    std::vector<std::string> all;
    for (q.Execute(); !q.Eof(); q.Next())
      all.push_back(q.Str(1) + " " + q.Str(2) + ", " + q.Str(3) + ", " + q.Str(4) + ", " +
                    q.Str(5) + ", " + q.Str(6));
    ASSERT_GT(all.size(), 100u);
    std::vector<std::string> memo = Search(prefix);
    ASSERT_EQ(memo.size(), 101u);
    EXPECT_EQ(Utf8ToCp1251(U(memo[0])), "Поиск имени " + prefix);
    EXPECT_EQ(std::vector<std::string>(memo.begin() + 1, memo.end()),
              std::vector<std::string>(all.begin(), all.begin() + 100));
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
  ASSERT_TRUE(OpenObjectSearch(S(), "МУРОМ", 33));
  EXPECT_EQ(C().qNAME().SQL(), "select * from VCLADR WHERE NAME STARTING WITH ?NAME\nand CREGN=?CREGN");
  EXPECT_EQ(U(C().qNAME().Str(1)).substr(0, 10), U("МУРОМ"));
  ASSERT_TRUE(OpenObjectSearch(S(), "МУРОМ", 0));
  EXPECT_EQ(C().qNAME().SQL(), "select * from VCLADR WHERE NAME STARTING WITH ?NAME");
  // A quote in the name neither breaks the query nor changes its text: the query runs
  // (it stays open, where a failed one is closed) and simply finds no such name.
  for (const char* name : {"МУРОМ'", "' OR ''='", "'", "МУРОМ' OR NAME STARTING WITH 'М"}) {
    SCOPED_TRACE(U(name));
    EXPECT_FALSE(OpenObjectSearch(S(), name, 33));
    EXPECT_TRUE(C().qNAME().Active());
    EXPECT_EQ(C().qNAME().SQL(),
              "select * from VCLADR WHERE NAME STARTING WITH ?NAME\nand CREGN=?CREGN");
  }
  C().qNAME().Close();
  // The same through the button: the heading holds the text as typed, nothing else.
  EXPECT_EQ(V(Search("33,МУРОМ' OR ''='")), V({"Поиск имени 33,МУРОМ' OR ''='"}));
}

TEST(ObjectSearchOffline, NotConnectedIsNotFound) {
  fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
  RecordingOperator op;
  const std::string ini = (std::filesystem::temp_directory_path() /
                           ("norvik-test-search-" + std::to_string(getpid()) + ".ini")).string();
  {
    Session s(op, ini);
    EXPECT_FALSE(OpenObjectSearch(s, "МУРОМ", 0));
    EXPECT_FALSE(s.Connected());
  }  // the session writes its settings back when it ends
  std::filesystem::remove(ini);
}

}  // namespace
}  // namespace norvik::test
