// Fitting a value into a fixed-width text column.
#pragma once
#include <string>
#include <string_view>

namespace norvik::batch {

// The widest column, and the most of a value that is used.
inline constexpr int kMaxColumnWidth = 255;

// The text fitted to width characters (width taken as at most kMaxColumnWidth, text as at
// most its first kMaxColumnWidth characters). Left aligned, or when the text is at least
// as long as width: the text cut to width and filled with blanks on the right. Right
// aligned and shorter: width - length blanks, then the text. Width 0 (or less): "".
std::string PadToWidth(std::string_view text, int width, bool left_aligned);

// The same fitted text appended to out (no new string for each value).
void AppendPadded(std::string& out, std::string_view text, int width, bool left_aligned);

}  // namespace norvik::batch
