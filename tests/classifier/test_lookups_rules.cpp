// The rules behind the lookups, without a database: the context rules and the filter
// line they choose, the word-id list, the house-part normalisation, the best-type pick.
#include <gtest/gtest.h>

#include <sstream>

#include "case_file.h"
#include "classifier/lookup_rules.h"

namespace norvik::test {
namespace {

using namespace norvik::lookup;

// The text must hold all five numbers, from the region down to the street. A missing one is not
// reported here, it only stops the stream.
TKladrCodes ParseCodes(const std::string& text) {
  std::istringstream in(text);
  TKladrCodes c;
  for (int level = 0; level < 5; ++level) in >> c[level];
  return c;
}

TEST(LookupRules, ContextDepthByBothRules) {
  for (const Case& c : LoadCases("classifier/lookups_context_depth.txt")) {
    TKladrCodes codes = ParseCodes(c[0]);
    EXPECT_EQ(ContextDepth(codes), std::stoi(c[1])) << c.where();
    EXPECT_EQ(LikeContextDepth(codes), std::stoi(c[2])) << c.where();
  }
}

// The entry for depth 0 is empty and adds neither text nor a line break, so a tail then follows
// the head directly.
TEST(LookupRules, JoinSqlPicksTheLineOfTheDepth) {
  constexpr LineFamily lines = {"", "L1", "L2", "L3", "L4"};
  EXPECT_EQ(JoinSql("HEAD", lines, 0), "HEAD");
  EXPECT_EQ(JoinSql("HEAD", lines, 3), "HEAD\nL3");
  EXPECT_EQ(JoinSql("HEAD", lines, 4, "TAIL"), "HEAD\nL4\nTAIL");
  EXPECT_EQ(JoinSql("HEAD", lines, 0, "TAIL"), "HEAD\nTAIL");
}

TEST(LookupRules, IdListParsesDecimalsAndRefusesAnythingElse) {
  for (const Case& c : LoadCases("classifier/lookups_id_list.txt")) {
    auto ids = ParseIdList(c[0]);
    if (c[1] == "refused") {
      // A refused list has no value to read, so the case ends before the dereference below.
      EXPECT_FALSE(ids.has_value()) << c.where();
      continue;
    }
    ASSERT_TRUE(ids.has_value()) << c.where();
    std::string joined;
    for (int32_t id : *ids) joined += (joined.empty() ? "" : " ") + std::to_string(id);
    EXPECT_EQ(joined, c[1]) << c.where();
  }
}

// Numbering starts at 1. A count of 0 gives an empty text, which SQL does not accept inside IN (),
// so callers must stop before that. The parameter name carries no question mark: "?W12" in the
// text is bound as "W12".
TEST(LookupRules, IdListPlaceholders) {
  EXPECT_EQ(IdListPlaceholders(0), "");
  EXPECT_EQ(IdListPlaceholders(1), "?W1");
  EXPECT_EQ(IdListPlaceholders(3), "?W1,?W2,?W3");
  EXPECT_EQ(IdListParam(12), "W12");
}

TEST(LookupRules, HousePartsNormalisation) {
  for (const Case& c : LoadCases("classifier/lookups_house_parts.txt")) {
    // The parts are changed in place through references, so the test works on copies of the case
    // columns.
    std::string h = c[0], k = c[1], f = c[2];
    NormaliseHouseParts(h, k, f);
    EXPECT_EQ(h, c[3]) << c.where();
    EXPECT_EQ(k, c[4]) << c.where();
    EXPECT_EQ(f, c[5]) << c.where();
  }
}

TEST(LookupRules, BestTypeTakesTheFirstOfTheHighestScore) {
  for (const Case& c : LoadCases("classifier/lookups_best_type.txt")) {
    BestTypePick pick;
    std::istringstream rows(c[0]);
    std::string row;
    // Each row is written ids:town:punkt without blanks. The order of the rows matters, because
    // the first of equal scores is kept.
    while (rows >> row) {
      int ids = 0, town = 0, punkt = 0;
      ASSERT_EQ(std::sscanf(row.c_str(), "%d:%d:%d", &ids, &town, &punkt), 3) << c.where();
      pick.Offer(ids, town, punkt);
    }
    EXPECT_EQ(pick.Ids(), std::stoi(c[1])) << c.where();
  }
}

TEST(LookupRules, BestTypeSqlFollowsTheAddressCodes) {
  struct {
    const char* codes;
    int depth;
  } cases[] = {{"0 0 0 0 0", 0},    {"-1 3 5 0 0", 0}, {"33 0 0 0 0", 1}, {"33 0 0 4 12", 1},
               {"33 -1 -1 0 0", 1}, {"33 4 0 0 0", 2}, {"33 0 2 0 0", 2}, {"33 -1 2 0 0", 2}};
  for (auto& c : cases) {
    BestTypeSql s = BestTypeSqlFor(ParseCodes(c.codes));
    EXPECT_EQ(s.depth, c.depth) << c.codes;
    std::string expected = "select * from CLADR2 WHERE IDN=?IDN";
    if (c.depth >= 1) expected += " and CODREG=?CODREG";
    if (c.depth >= 2) expected += " and CODDISTR=?CODDISTR";
    EXPECT_EQ(s.sql, expected) << c.codes;
  }
}

}  // namespace
}  // namespace norvik::test
