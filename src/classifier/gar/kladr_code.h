// The five classifier codes of a KLADR code written as digits.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace norvik::classifier {

// Region, district, town, locality and street codes of a KLADR code: 13 or 17 digits (the
// last two the actuality) or 11 or 15 without them; nullopt when text is no such code or
// every code is 0.
//   "330000050000012" -> {33, 0, 5, 0, 12};  "3300000500000" -> {33, 0, 5, 0, 0}
inline std::optional<std::array<int32_t, 5>> ParseKladrCode(std::string_view code) {
  if (code.size() == 13 || code.size() == 17) code.remove_suffix(2);
  if (code.size() != 11 && code.size() != 15) return std::nullopt;
  for (char ch : code)
    if (ch < '0' || ch > '9') return std::nullopt;
  auto d = [&](size_t from, size_t len) {
    int32_t v = 0;
    for (size_t i = from; i < from + len; ++i) v = v * 10 + (code[i] - '0');
    return v;
  };
  std::array<int32_t, 5> c = {d(0, 2), d(2, 3), d(5, 3), d(8, 3), code.size() == 15 ? d(11, 4) : 0};
  for (int32_t v : c)
    if (v > 0) return c;
  return std::nullopt;
}

}  // namespace norvik::classifier
