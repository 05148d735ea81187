// House lists of DOMA.DBF: "Н(1-35)" odd houses 1..35, "Ч(2-68)" even 2..68, "1-9" every
// house 1..9, or single houses "1,3,5А,7К1,9СТР2".
#include <cctype>
#include <string>

#include "match/internal/steps.h"
#include "match/internal/words.h"

namespace norvik::match {

namespace {

// The leading number of a house ("12А" -> 12); -1 when it does not start with a digit.
long LeadingNumber(std::string_view s) {
  if (s.empty() || !IsDigitChar(s[0])) return -1;
  long v = 0;
  for (size_t i = 0; i < s.size() && IsDigitChar(s[i]) && v < 100000; ++i)
    v = v * 10 + (s[i] - '0');
  return v;
}

std::string Upper(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c != ' ') r += FoldLetter(c);
  return r;
}

}  // namespace

bool HouseInList(std::string_view list, std::string_view house) {
  const std::string h = Upper(house);
  const long number = LeadingNumber(h);
  const bool plain = number >= 0 && std::to_string(number) == h;
  size_t b = 0;
  while (b <= list.size()) {
    size_t e = list.find(',', b);
    if (e == std::string_view::npos) e = list.size();
    std::string item = Upper(list.substr(b, e - b));
    b = e + 1;
    if (item.empty()) continue;
    // Ranges: "Н(1-35)", "Ч(2-68)", "(1-9)" or "1-9".
    char parity = 0;
    std::string_view r = item;
    if (r[0] == '\xCD' || r[0] == '\xD7') {  // Н, Ч
      parity = r[0];
      r.remove_prefix(1);
    }
    if (!r.empty() && r.front() == '(' && r.back() == ')') r = r.substr(1, r.size() - 2);
    size_t dash = r.find('-');
    if (dash != std::string_view::npos && LeadingNumber(r) >= 0 &&
        LeadingNumber(r.substr(dash + 1)) >= 0) {
      if (!plain) continue;
      long lo = LeadingNumber(r), hi = LeadingNumber(r.substr(dash + 1));
      if (number < lo || number > hi) continue;
      if (parity == '\xCD' && number % 2 == 0) continue;
      if (parity == '\xD7' && number % 2 == 1) continue;
      return true;
    }
    if (item == h) return true;
  }
  return false;
}

}  // namespace norvik::match
