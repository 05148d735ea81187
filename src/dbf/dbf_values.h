// Reading and writing the text forms of DBF values (internal to the DBF layer).
//
// Numbers (N, F) are stored as ASCII text right-aligned in the field, with exactly the
// declared number of decimals after a '.'; a blank field is a null value. Reading accepts
// surrounding blanks (and NUL bytes, which some writers pad with), a leading sign, and for
// F fields an exponent. Dates (D) are YYYYMMDD. Logicals (L) are one of T F Y N ? or blank.
#pragma once
#include <cstdint>
#include <string_view>

namespace norvik::dbf::detail {

// Blanks and NUL bytes stripped from both ends.
std::string_view TrimBlanks(std::string_view s);
// Blanks and NUL bytes stripped from the end only (text fields keep leading blanks).
std::string_view TrimTrailingBlanks(std::string_view s);

enum class Parse { kOk, kBlank, kBad, kOverflow };

// Integer value of a number text. A fractional part is rounded to the nearest integer,
// halves away from zero ("12.50" gives 13, "-0.5" gives -1). kBlank for an empty text.
Parse ParseInteger(std::string_view text, int64_t& out);
// Floating-point value of a number text; kBlank for an empty text.
Parse ParseFloat(std::string_view text, double& out);

enum class Format { kOk, kBad, kTooWide };

// Writes the number given as text into dst[0..len) right-aligned with dec decimals
// (rounded half away from zero when the text has more). An empty or blank text writes
// blanks (null). kBad: not a number; kTooWide: the value needs more than len characters.
// dst is untouched unless the result is kOk.
Format FormatNumber(std::string_view text, int len, int dec, char* dst);
Format FormatInteger(int64_t v, int len, int dec, char* dst);

// True for eight digits YYYYMMDD naming a real calendar day (years 0001..9999).
bool ValidDate(std::string_view yyyymmdd);

}  // namespace norvik::dbf::detail
