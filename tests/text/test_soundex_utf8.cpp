// The phonetic key, and the conversion between UTF-8 and code page 1251.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <utility>

#include "case_file.h"
#include "text/soundex.h"
#include "text/utf8_cp1251.h"

namespace norvik {
namespace {

using test::Case;
using test::LoadCases;

TEST(SoundExC, Cases) {
  // Both fields are cp1251 and are turned into UTF-8 only so that a failure message is readable.
  for (const Case& c : LoadCases("text/soundex.txt"))
    EXPECT_EQ(Cp1251ToUtf8(SoundExC(c[0])), Cp1251ToUtf8(c[1])) << c.where();
}

// Every byte after a vowel: a sound group's letter, a digit kept, or nothing.
TEST(SoundExC, GroupOfEveryByte) {
  const std::pair<const char*, char> groups[] = {
      {"БПбп", 'P'},   {"ВФвф", 'F'}, {"ГКХгкх", 'K'}, {"ДТдт", 'T'}, {"ЖШЩЧжшщч", 'S'},
      {"ЗСЦзсц", 'Z'}, {"Лл", 'L'},   {"МНмн", 'M'},   {"Рр", 'R'},
  };
  // The loop counter is an int because a char could not count up to 256. Byte 0xC1 (Б) expects
  // "АP", while byte 0 expects plain "А": a string_view made from a literal leaves out its
  // terminator, so zero matches no group.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    std::string expected = "А";
    if (c >= '0' && c <= '9') expected += c;
    for (const auto& [letters, code] : groups)
      if (std::string_view(letters).find(c) != std::string_view::npos) expected += code;
    EXPECT_EQ(SoundExC(std::string("А") + c), expected) << b;
  }
}

TEST(SoundExC, KeyIsNeverLongerThanTheText) {
  for (const char* t : {"ВЛАДИМИРСКАЯ", "Р1Р2Р3", "КАКАКАКА", "Й", "12345"})
    EXPECT_LE(SoundExC(t).size(), std::string_view(t).size()) << t;
}

// glibc's own CP1251 table, as an independent reference.
std::string IconvToUtf8(char byte) {
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  // No conversion gives this text, so a missing converter makes the comparison fail instead of
  // passing unnoticed.
  if (cd == reinterpret_cast<iconv_t>(-1)) return "(no iconv)";
  char in[1] = {byte};
  char out[8];
  char* pin = in;
  char* pout = out;
  size_t nin = 1, nout = sizeof out;
  // iconv moves pout past what it wrote, so pout - out is the length. That also holds for byte 0,
  // whose result is a string of one zero byte.
  size_t r = iconv(cd, &pin, &nin, &pout, &nout);
  iconv_close(cd);
  return r == static_cast<size_t>(-1) ? "(none)" : std::string(out, pout - out);
}

TEST(Utf8Cp1251, EveryByteAgreesWithIconvAndRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    // cp1251 assigns no character to 0x98, so it cannot round-trip; the next test covers it.
    if (b == 0x98) continue;
    const std::string one(1, static_cast<char>(b));
    const std::string utf8 = Cp1251ToUtf8(one);
    EXPECT_EQ(utf8, IconvToUtf8(one[0])) << b;
    EXPECT_EQ(Utf8ToCp1251(utf8), one) << b;
  }
}

TEST(Utf8Cp1251, UnassignedByteBecomesReplacementCharacter) {
  EXPECT_EQ(Cp1251ToUtf8("\x98"), "\xEF\xBF\xBD");
  std::string bad;
  // The replacement is one-way: U+FFFD is not turned back into 0x98 but refused.
  EXPECT_EQ(Utf8ToCp1251("\xEF\xBF\xBD", &bad), std::nullopt);
  EXPECT_EQ(bad, "character U+FFFD has no code page 1251 form");
}

// The last "5" of the UTF-8 text is a literal of its own because a hex escape takes every hex
// digit after it, and \x965 does not fit a char.
TEST(Utf8Cp1251, CyrillicText) {
  // "Москва, ул. Ёлкина №5" in UTF-8
  const std::string utf8 =
      "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0, \xD1\x83\xD0\xBB. "
      "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB8\xD0\xBD\xD0\xB0 \xE2\x84\x96"
      "5";
  EXPECT_EQ(Utf8ToCp1251(utf8), "Москва, ул. Ёлкина №5");
  EXPECT_EQ(Cp1251ToUtf8("Москва, ул. Ёлкина №5"), utf8);
  // The explicit length carries the zero byte in; a plain literal would end at "a".
  EXPECT_EQ(Utf8ToCp1251(std::string_view("a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(Utf8ToCp1251(""), "");
}

TEST(Utf8Cp1251, CharactersWithoutACp1251Form) {
  // The message names the decoded code point: C3 A4 gives (0x03 << 6) | 0x24 = U+00E4. U+0098 is
  // here because it must not slip through as the unassigned byte 0x98.
  const std::pair<const char*, const char*> cases[] = {
      {"a\xC3\xA4", "character U+00E4 has no code page 1251 form"},
      {"\xC2\x98", "character U+0098 has no code page 1251 form"},
      {"\xF0\x9F\x98\x80", "character U+1F600 has no code page 1251 form"},
  };
  for (const auto& [utf8, message] : cases) {
    std::string bad;
    EXPECT_EQ(Utf8ToCp1251(utf8, &bad), std::nullopt) << message;
    EXPECT_EQ(bad, message);
  }
}

TEST(Utf8Cp1251, InvalidUtf8IsRefused) {
  for (const char* utf8 : {
           "\xD0",  // cut short at the end
           "\xD0"
           "A",  // continuation missing
           "\x80",  // continuation without a lead
           "\xC0\x80",  // overlong NUL
           "\xC1\xBF",  // overlong
           "\xE0\x80\xAF",  // overlong '/'
           "\xED\xA0\x80",  // surrogate
           "\xF4\x90\x80\x80",  // beyond U+10FFFF
           "\xF8\x88\x80\x80\x80",  // five-byte form
           "\xFF",
       }) {
    // A fresh string for each input, so a message left by the previous one cannot satisfy the
    // check.
    std::string bad;
    EXPECT_EQ(Utf8ToCp1251(utf8, &bad), std::nullopt) << testing::PrintToString(utf8);
    EXPECT_NE(bad.find("invalid UTF-8"), std::string::npos) << bad;
    EXPECT_EQ(Utf8ToCp1251(utf8), std::nullopt);  // no description asked for
  }
}

}  // namespace
}  // namespace norvik
