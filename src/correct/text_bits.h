// Small text tests and message pieces the correction engine shares (cp1251 bytes).
#pragma once
#include <string>
#include <string_view>

#include "text/text_routines.h"

namespace norvik::correct {


inline bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

inline bool StartsWithDigit(std::string_view s) {
  return !s.empty() && s[0] >= '0' && s[0] <= '9';
}

inline bool HasDigit(std::string_view s) {
  for (char c : s)
    if (c >= '0' && c <= '9') return true;
  return false;
}

// A letter in the engine's sense: a byte above '9' (cp1251 byte order).
inline bool AboveNine(std::string_view s) {
  return !s.empty() && static_cast<unsigned char>(s[0]) > static_cast<unsigned char>('9');
}

// "Замена слова "old"  на "new"" (two spaces before на).
inline std::string WordReplaced(std::string_view old_text, std::string_view new_text) {
  return "Замена слова " + Quoted(old_text) + "  на " + Quoted(new_text);
}

}  // namespace norvik::correct
