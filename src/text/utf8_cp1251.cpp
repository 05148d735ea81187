/*
 * Converts text both ways between UTF-8 and code page 1251, going through a Unicode code point for
 * each character. Bytes 0x80..0xBF need a table, while ASCII and the range 0xC0..0xFF are
 * computed. The strict decoder stops at the first fault and returns no partial text; the lossy one
 * tries it on the whole text first and, if that fails, calls it again one sequence at a time. No
 * state is kept between calls.
 */
#include "text/utf8_cp1251.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace norvik {

namespace {

// Code points of the cp1251 bytes 0x80..0xBF; 0 marks 0x98, which the code page leaves
// unassigned. Bytes below 0x80 are ASCII; 0xC0..0xFF are U+0410..U+044F in order.
constexpr std::array<uint16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

constexpr uint32_t kReplacement = 0xFFFD;

// Byte 0xC0 gives U+0410 and 0xFF gives U+044F. The replacement for 0x98 does not convert back,
// since ByteOf finds no byte for U+FFFD.
uint32_t CodePointOf(unsigned char b) {
  if (b < 0x80) return b;
  if (b >= 0xC0) return 0x0410 + (b - 0xC0);
  uint16_t cp = kHigh[b - 0x80];
  return cp ? cp : kReplacement;
}

// The cp1251 byte of a code point; -1 when it has none.
int ByteOf(uint32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<int>(0xC0 + (cp - 0x0410));
  // The index of the match is the byte's offset from 0x80: U+20AC stands at index 8, so it becomes
  // 0x88.
  for (int i = 0; i < 64; ++i)
    if (kHigh[i] != 0 && kHigh[i] == cp) return 0x80 + i;
  return -1;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // U+0410 becomes D0 90.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {  // every code point of the table lies below U+10000
    // U+2116 becomes E2 84 96.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// fmt must hold exactly one conversion, for an unsigned long; text beyond 95 characters is cut.
std::string Describe(const char* fmt, unsigned long v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// Length of the UTF-8 sequence starting with lead (1 for an invalid lead byte).
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

}  // namespace

std::optional<std::string> Utf8ToCp1251(std::string_view utf8, std::string* bad) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const size_t start = i;
    const auto lead = static_cast<unsigned char>(utf8[i++]);
    uint32_t cp;
    int more;
    uint32_t min;  // the smallest code point of that length: anything below is overlong
    if (lead < 0x80) {
      cp = lead, more = 0, min = 0;
    } else if ((lead & 0xE0) == 0xC0) {
      cp = lead & 0x1F, more = 1, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      cp = lead & 0x0F, more = 2, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      cp = lead & 0x07, more = 3, min = 0x10000;
    } else {
      if (bad) *bad = Describe("invalid UTF-8 at byte offset %lu", start);
      return std::nullopt;
    }
    for (; more > 0; --more) {
      // The length test comes first, so a sequence cut off by the end of the text fails without a
      // read past it.
      if (i >= utf8.size() || (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
        if (bad) *bad = Describe("invalid UTF-8 at byte offset %lu", start);
        return std::nullopt;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i++]) & 0x3F);
    }
    // C0 80 decodes to 0, below the minimum 0x80, and is refused as overlong; surrogates and
    // values above U+10FFFF are refused too.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      if (bad) *bad = Describe("invalid UTF-8 at byte offset %lu", start);
      return std::nullopt;
    }
    const int b = ByteOf(cp);
    if (b < 0) {
      if (bad) *bad = Describe("character U+%04lX has no code page 1251 form", cp);
      return std::nullopt;
    }
    out += static_cast<char>(b);
  }
  return out;
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
  std::string out;
  out.reserve(cp1251.size() * 2);
  for (char c : cp1251) AppendUtf8(out, CodePointOf(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf8ToCp1251Lossy(std::string_view utf8) {
  if (auto whole = Utf8ToCp1251(utf8)) return *whole;
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t n = SequenceLength(static_cast<unsigned char>(utf8[i]));
    // A sequence running past the end is taken one byte at a time.
    if (i + n > utf8.size()) n = 1;
    // Setting n to 1 also ends this loop. For D0 41 only D0 turns into "?", and the next round
    // keeps the 41 as "A".
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) n = 1;  // a stray lead byte
    // A well-formed character with no cp1251 form gives a single "?", however many bytes it takes.
    auto one = Utf8ToCp1251(utf8.substr(i, n));
    out += one && one->size() == 1 ? *one : std::string("?");
    i += n;
  }
  return out;
}

}  // namespace norvik
