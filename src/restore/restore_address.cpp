// House numbers from one box; the classifier code of the deepest given level.
#include "restore/restore_address.h"

#include <cstdio>

namespace norvik::restore {

namespace {

// Turns the one-box house numbers into separate address parts, and a set of level codes into one
// classifier code string. Both functions work on their arguments alone, without a session.
constexpr std::size_t kRestWidth = 99;

// The precision pads with leading zeros but does not cut: 3 in width 3 gives "003", and 1234 stays
// "1234".
std::string Digits(int32_t v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.*d", width, v);
  return buf;
}

}  // namespace

void SplitNums(std::string_view nums, TParsedAddress& address) {
  std::size_t comma = nums.find(',');
  if (comma == std::string_view::npos) {
    SetHousePart(address.House, nums);
    return;
  }
  SetHousePart(address.House, nums.substr(0, comma));
  std::string_view rest = nums.substr(comma + 1, kRestWidth);
  comma = rest.find(',');
  if (comma == std::string_view::npos) {
    SetHousePart(address.Corpus, rest);
    return;
  }
  SetHousePart(address.Corpus, rest.substr(0, comma));
  SetHousePart(address.Flat, rest.substr(comma + 1, kRestWidth));
}

std::string RestoredKladrCode(const TKladrCodes& codes) {
  static constexpr int kWidth[5] = {2, 3, 3, 3, 4};
  std::string code;
  // A 0 between given levels must be written to keep the digits in place: 33, 0, 3, 0, 0 gives
  // "003", then "000003", then "33000003".
  for (int level = 4; level >= 0; --level)
    if (codes[level] > 0 || !code.empty()) code = Digits(codes[level], kWidth[level]) + code;
  return code;
}

}  // namespace norvik::restore
