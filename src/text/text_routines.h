// Small pure text routines every engine shares. All texts are cp1251 bytes.
#pragma once
#include <string>
#include <string_view>

#include "text/kladr_types.h"

namespace norvik {

// Raises the lower-case Cyrillic letters (0xE0..0xFF) by 32; every other byte unchanged
// (Latin letters and 0xB8 'ё' stay as they are).
std::string UpperCyr(std::string_view text);

// "%2.2d%3.3d%3.3d%3.3d%4.4d" of the five codes, cut to 15 characters.
std::string FormatKladrCode(const TKladrCodes& codes);

// The one-letter abbreviation ("Б", "В", "М", "Н", "С") of a form of one of the six
// adjectives big, upper, small, lower, middle, old; "" for any other word.
std::string AbbreviateAdjective(std::string_view word);

// The straight double quotation mark the engines' messages put around values.
inline constexpr char Q = '"';

// Q + text + Q: how the messages write a value.
inline std::string Quoted(std::string_view text) {
  std::string r;
  r.reserve(text.size() + 2);
  r += Q;
  r += text;
  r += Q;
  return r;
}

}  // namespace norvik
