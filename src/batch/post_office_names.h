// Cleaning the district and office names of a post office directory of their postal
// wording, so that the correction engine can find the settlement they name. Texts are
// cp1251 and are not upper-cased here.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace norvik::batch {

// Longest cleaned name; the inputs are cut to it first.
inline constexpr std::size_t kPostNameWidth = 40;

// A leading "Г." goes; a "ГОРОД" that ends the text or is not followed by a letter goes
// (with the space, then the comma, before it at the end, or the space after it at the
// start); a genitive ending "ОГО" becomes "ИЙ" after "К", else "ЫЙ"; of "... Р.Ц. NAME"
// only NAME stays; then spaces at both ends are trimmed.
std::string NormalizeDistrictName(std::string_view text);

// A final "МРП", one "РУПС" not at the end, one "ПОЧТАМТ", and "ПОС-" with the character
// after it (a letter or a 9, with more text following) go; trailing digits go while more
// than three characters remain; then spaces at both ends are trimmed.
std::string NormalizePostOfficeName(std::string_view text);

}  // namespace norvik::batch
