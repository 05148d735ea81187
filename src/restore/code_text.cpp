// Reading code texts as integers, as the page's conversions do.
#include "restore/code_text.h"

#include "text/text_routines.h"

namespace norvik::restore {

NotAnInteger::NotAnInteger(std::string_view text)
    : std::runtime_error(Quoted(text) + " не является целым числом") {}

// Accepts leading blanks, one sign and then digits up to the end: " -12" gives -12, while "12 "
// gives nullopt.
std::optional<int32_t> TryCodeToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Catches empty text, blanks alone and a sign without digits.
  if (i == text.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
    // The bound is one above INT32_MAX so that -2147483648 can still be read; +2147483648 is
    // refused after the sign is applied. Stopping here also keeps long digit runs from overflowing
    // v.
    if (v > int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(v);
}

int32_t CodeToInt(std::string_view text) {
  std::optional<int32_t> v = TryCodeToInt(text);
  if (!v) throw NotAnInteger(text);
  return *v;
}

// Only a text of no characters counts as zero; a single blank still throws NotAnInteger.
int32_t CodeToIntOrZero(std::string_view text) { return text.empty() ? 0 : CodeToInt(text); }

}  // namespace norvik::restore
