// Small byte tests on cp1251 text that every layer shares: prefixes and endings, digits,
// trimming. Pure functions on std::string_view; nothing here allocates except Trim's copy.
#pragma once
#include <string>
#include <string_view>

namespace norvik {

// True when s begins with prefix (byte for byte).
inline bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.starts_with(prefix);
}

// True when s ends with tail (byte for byte).
inline bool EndsWith(std::string_view s, std::string_view tail) { return s.ends_with(tail); }

// True when the first byte of s is an ASCII digit.
inline bool StartsWithDigit(std::string_view s) { return !s.empty() && s[0] >= '0' && s[0] <= '9'; }

// True when s holds at least one ASCII digit.
inline bool HasDigit(std::string_view s) {
  for (char c : s)
    if (c >= '0' && c <= '9') return true;
  return false;
}

// True when every byte of s is an ASCII digit (an empty s too).
inline bool AllDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// s without the leading and trailing bytes found in chars.
inline std::string_view Trim(std::string_view s, std::string_view chars = " \t\r") {
  const auto b = s.find_first_not_of(chars);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(chars) - b + 1);
}

}  // namespace norvik
