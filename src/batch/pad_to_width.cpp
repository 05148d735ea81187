#include "batch/pad_to_width.h"

#include <algorithm>

namespace norvik::batch {

std::string PadToWidth(std::string_view text, int width, bool left_aligned) {
  const std::size_t w = std::size_t(std::clamp(width, 0, kMaxColumnWidth));
  text = text.substr(0, std::size_t(kMaxColumnWidth));
  if (left_aligned || text.size() >= w) {
    std::string r(text.substr(0, w));
    r.append(w - r.size(), ' ');
    return r;
  }
  std::string r(w - text.size(), ' ');
  r += text;
  return r;
}

}  // namespace norvik::batch
