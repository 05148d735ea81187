// The code boxes of the restoration commands.
#include "cli/code_boxes.h"

#include <optional>
#include <stdexcept>

#include "cli/cli_env.h"
#include "cli/line_loop.h"
#include "restore/code_text.h"

namespace norvik::cli {

using restore::Level;

const char* LevelName(Level level) {
  static const char* kNames[] = {"region", "district", "town", "locality", "street"};
  // The level is used as an index without a check, so it must lie in 0..4, region to street; the
  // order of the names has to follow the enum's.
  return kNames[level];
}

const char* LevelOfName(Level level) {
  static const char* kNames[] = {"региона", "района", "города", "населенного пункта", "улицы"};
  return kNames[level];
}

std::vector<std::string> SplitCodeItems(const std::string& codes) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = codes.find(',', start);
    // With no comma left the count is npos and substr runs to the end, so "1,,3" gives "1", "",
    // "3" and "5," gives "5" and "".
    items.push_back(codes.substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

// Items are checked and stored one by one: when the third throws, the first two boxes already hold
// their new texts. Boxes past the last item keep what they had.
void SetCodeBoxes(restore::TRestorePage& page, const std::string& codes) {
  const std::vector<std::string> items = SplitCodeItems(codes);
  // Checked before the loop because i is cast to Level below, and there are five levels.
  if (items.size() > 5)
    throw std::runtime_error("--codes: больше пяти кодов (R,D,T,P,S): " + ToCp1251(codes));
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& item = items[i];
    // The digit test comes first so that "+5" or " 5" is refused for its characters; the
    // conversion then refuses what is out of range, such as 2147483648.
    const bool digits_only = item.find_first_not_of("0123456789") == std::string::npos;
    if (!item.empty() && (!digits_only || !restore::TryCodeToInt(item)))
      throw std::runtime_error(std::string("--codes R,D,T,P,S: код ") +
                               LevelOfName(static_cast<Level>(i)) + " \"" + ToCp1251(item) +
                               "\" - не целое число от 0 до 2147483647");
    restore::CodeBox(page, static_cast<Level>(i)) = ToCp1251(item);
  }
}

std::string CodeBoxesText(restore::TRestorePage& page) {
  std::string r;
  // Empty boxes keep their place between the commas: a lone region 77 gives "77,,,,".
  for (int i = restore::kRegion; i <= restore::kStreet; ++i) {
    if (i > 0) r += ',';
    r += restore::CodeBox(page, static_cast<Level>(i));
  }
  return r;
}

bool ObjectExists(Session& s, const TKladrCodes& codes) {
  s.ConnectDatabase();
  QueryCloser closer{s};
  TParsedAddress address;
  address.Codes = codes;
  return !s.Cls().GetAddressText(address).empty();
}

std::string CodesText(const TKladrCodes& codes) {
  std::string r;
  // Codes are numbers, so an unset level shows as 0, not as a blank: "77,0,0,0,0".
  for (int i = restore::kRegion; i <= restore::kStreet; ++i) {
    if (i > 0) r += ',';
    r += std::to_string(codes[i]);
  }
  return r;
}

}  // namespace norvik::cli
