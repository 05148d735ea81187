/*
 * Fits a value into a fixed-width column by appending to the caller's string; the string-returning
 * form starts empty and delegates to it.
 */
#include "batch/pad_to_width.h"

#include <algorithm>

namespace norvik::batch {

void AppendPadded(std::string& out, std::string_view text, int width, bool left_aligned) {
  // Clamped before the cast, which would turn a negative width into a huge count.
  const std::size_t w = std::size_t(std::clamp(width, 0, kMaxColumnWidth));
  text = text.substr(0, std::size_t(kMaxColumnWidth));
  if (left_aligned || text.size() >= w) {
    text = text.substr(0, w);
    out += text;
    out.append(w - text.size(), ' ');
    return;
  }
  out.append(w - text.size(), ' ');
  out += text;
}

std::string PadToWidth(std::string_view text, int width, bool left_aligned) {
  std::string r;
  AppendPadded(r, text, width, left_aligned);
  return r;
}

}  // namespace norvik::batch
