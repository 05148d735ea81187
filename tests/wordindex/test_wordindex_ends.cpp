// The two ends the word-index engine separates before it looks for names: the house tail
// and the postal index. Pure word-list work, no database.
#include <gtest/gtest.h>

#include <string>

#include "case_file.h"
#include "text/utf8_cp1251.h"
#include "text/word_list.h"
#include "wordindex/address_ends.h"

namespace norvik::test {
namespace {

std::string U(const std::string& cp) { return Cp1251ToUtf8(cp); }

TEST(WordIndexEnds, HouseTail) {
  for (const Case& c : LoadCases("wordindex/wordindex_house_tail.txt")) {
    TWordList w;
    SplitWords(w, c[0]);
    int hi = wordindex::SplitHouseTail(w);
    EXPECT_EQ(U(ConcatWords(w, 1, hi)), U(c[1])) << c.where();
    EXPECT_EQ(U(ConcatWords(w, hi + 1, w.Count)), U(c[2])) << c.where();
  }
}

// Insertions into a full list obey the list's capacity: the walk never reads or writes
// past 48 tokens.
TEST(WordIndexEnds, HouseTailOnAFullList) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "А ";
  text += "Д7-Б КВ15";
  TWordList w;
  SplitWords(w, text);
  ASSERT_EQ(w.Count, kMaxWords - 1);
  int hi = wordindex::SplitHouseTail(w);
  EXPECT_LE(w.Count, kMaxWords);
  EXPECT_GE(hi, 0);
  EXPECT_LE(hi, w.Count);
}

TEST(WordIndexEnds, PostalIndex) {
  for (const Case& c : LoadCases("wordindex/wordindex_postal_index.txt")) {
    TWordList w;
    SplitWords(w, c[0]);
    std::string buffer = "stale";
    int lo = wordindex::TakePostalIndex(w, buffer);
    EXPECT_EQ(lo, std::stoi(c[1])) << c.where();
    EXPECT_EQ(U(buffer), U(c[2])) << c.where();
  }
}

}  // namespace
}  // namespace norvik::test
