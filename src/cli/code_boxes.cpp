// The code boxes of the restoration commands.
#include "cli/code_boxes.h"

#include <stdexcept>
#include <vector>

#include "cli/cli_env.h"

namespace norvik::cli {

using restore::Level;

void SetCodeBoxes(restore::TRestorePage& page, const std::string& codes) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = codes.find(',', start);
    items.push_back(codes.substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (items.size() > 5) throw std::runtime_error("--codes takes at most five codes: " + codes);
  for (std::size_t i = 0; i < items.size(); ++i)
    restore::CodeBox(page, static_cast<Level>(i)) = ToCp1251(items[i]);
}

std::string CodeBoxesText(restore::TRestorePage& page) {
  std::string r;
  for (int i = restore::kRegion; i <= restore::kStreet; ++i) {
    if (i > 0) r += ',';
    r += restore::CodeBox(page, static_cast<Level>(i));
  }
  return r;
}

}  // namespace norvik::cli
