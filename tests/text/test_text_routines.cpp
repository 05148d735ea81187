// Upper-casing, the classifier code's text and the one-letter adjectives.
#include <gtest/gtest.h>

#include "case_file.h"
#include "text/text_routines.h"
#include "text/utf8_cp1251.h"

namespace norvik {
namespace {

using test::Case;
using test::LoadCases;

TEST(TextRoutinesUpperCyr, Cases) {
  for (const Case& c : LoadCases("text/upper_cyr.txt"))
    EXPECT_EQ(Cp1251ToUtf8(UpperCyr(c[0])), Cp1251ToUtf8(c[1])) << c.where();
}

TEST(TextRoutinesUpperCyr, OnlyTheLowerCaseCyrillicBytesChange) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string up = UpperCyr(all);
  ASSERT_EQ(up.size(), 256u);
  // а..я are 0xE0..0xFF, each 32 above its capital, so 0xE0 becomes 0xC0. ё (0xB8) lies outside
  // that range and stays lower case.
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(static_cast<unsigned char>(up[b]), b >= 0xE0 ? b - 32 : b) << b;
}

TEST(TextRoutinesFormatKladrCode, LevelsArePaddedToTheirWidths) {
  // The widths are 2, 3, 3, 3 and 4 digits: 33 000 001 000 0123.
  EXPECT_EQ(FormatKladrCode({33, 0, 1, 0, 123}), "330000010000123");
  EXPECT_EQ(FormatKladrCode({}), "000000000000000");
  EXPECT_EQ(FormatKladrCode({99, 999, 999, 999, 9999}), "999999999999999");
  EXPECT_EQ(FormatKladrCode({1, 2, 3, 4, 5}), "010020030040005");
}

TEST(TextRoutinesFormatKladrCode, AWiderCodeShiftsTheRestAndIsCutAt15) {
  // Padding only sets a minimum width. 123 000 001 000 0123 has 16 digits, so the last 3 is cut
  // off and every level after the first stands one place to the right.
  EXPECT_EQ(FormatKladrCode({123, 0, 1, 0, 123}), "123000001000012");
}

TEST(TextRoutinesAbbreviateAdjective, Cases) {
  for (const Case& c : LoadCases("text/abbreviate_adjective.txt"))
    EXPECT_EQ(Cp1251ToUtf8(AbbreviateAdjective(c[0])), Cp1251ToUtf8(c[1])) << c.where();
}

}  // namespace
}  // namespace norvik
