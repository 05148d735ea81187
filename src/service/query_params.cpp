// Reading the GET endpoints' parameters.
#include "service/query_params.h"

#include <charconv>

#include "service/field_error.h"
#include "service/parts_json.h"

namespace norvik::service {

int32_t ReadCode(std::string_view param, std::string_view text) {
  int32_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character that is no digit, so "12a" is caught by the end check;
  // 2147483648 sets ec, and "-5" parses but fails v < 0.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < 0)
    throw FieldError(std::string(param),
                     "\"" + std::string(text) + "\" is not a whole number 0 .. 2147483647");
  return v;
}

TKladrCodes ReadCodeList(std::string_view param, std::string_view text, int max_items) {
  TKladrCodes codes;
  int item = 0;
  for (std::size_t start = 0;; ++item) {
    const std::size_t comma = text.find(',', start);
    // At the last item comma is npos, and substr cuts the huge length to what is left.
    const std::string_view part = text.substr(start, comma - start);
    // Checked before codes[item] is written, so max_items must not exceed the size of TKladrCodes.
    // A trailing comma counts as one more, empty item: "33," fails when max_items is 1.
    if (item >= max_items)
      throw FieldError(std::string(param), "at most " + std::to_string(max_items) + " codes");
    if (!part.empty()) codes[item] = ReadCode(param, part);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return codes;
}

int ReadLevel(std::string_view param, std::string_view text) {
  for (int level = 0; level < 5; ++level)
    if (text == kLevelNames[level]) return level;
  throw FieldError(std::string(param), "one of region, district, town, locality, street");
}

}  // namespace norvik::service
