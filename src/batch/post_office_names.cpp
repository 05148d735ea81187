/*
 * Strips postal wording from names by editing one local string step by step, each step working on
 * what the one before left. Both functions cut the input to kPostNameWidth first, so the tests for
 * an ending see the shortened text. They trim last, because the removals can leave blanks at the
 * ends.
 */
#include "batch/post_office_names.h"

#include "text/text_bits.h"

namespace norvik::batch {

namespace {

constexpr std::string_view kTown = "ГОРОД";

// The lowest code of a Cyrillic letter in cp1251 ("А").
constexpr unsigned char kFirstCyrillic = 0xC0;

std::string TrimAndCut(std::string_view s) {
  return std::string(Trim(s, " ").substr(0, kPostNameWidth));
}

std::string Cut(std::string_view text) { return std::string(text.substr(0, kPostNameWidth)); }

}  // namespace

std::string NormalizeDistrictName(std::string_view text) {
  std::string s = Cut(text);
  if (s.rfind("Г.", 0) == 0) s.erase(0, 2);

  const std::size_t at = s.find(kTown);
  if (at != std::string::npos) {
    const std::size_t after = at + kTown.size();
    const bool at_end = after == s.size();
    // The cast matters where char is signed: cp1251 letters would be negative there and count as
    // below kFirstCyrillic. "ГОРОДСКОЙ" stays whole because "С" follows.
    if (at_end || static_cast<unsigned char>(s[after]) < kFirstCyrillic) {
      s.erase(at, kTown.size());
      if (at_end) {
        // "КОВРОВ, ГОРОД" leaves "КОВРОВ, ", so the space must go before the comma can be seen.
        if (!s.empty() && s.back() == ' ') s.pop_back();
        if (!s.empty() && s.back() == ',') s.pop_back();
      } else if (!s.empty() && s.front() == ' ') {
        s.erase(0, 1);
      }
    }
  }

  if (EndsWith(s, "ОГО")) {
    const std::size_t stem = s.size() - 3;
    // "КОВРОВСКОГО" gives "КОВРОВСКИЙ", "КРАСНОГО" gives "КРАСНЫЙ".
    const bool after_k = stem > 0 && s[stem - 1] == 'К';
    s.replace(stem, 3, after_k ? "ИЙ" : "ЫЙ");
  }

  constexpr std::string_view kCentre = "Р.Ц.";
  const std::size_t centre = s.find(kCentre);
  // Text must follow the marker, so s is not empty when front() is read below.
  if (centre != std::string::npos && centre + kCentre.size() < s.size()) {
    s.erase(0, centre + kCentre.size());
    if (s.front() == ' ') s.erase(0, 1);
  }
  return TrimAndCut(std::move(s));
}

std::string NormalizePostOfficeName(std::string_view text) {
  std::string s = Cut(text);

  constexpr std::string_view kMrp = "МРП";
  const std::size_t mrp = s.find(kMrp);
  if (mrp != std::string::npos && mrp + kMrp.size() == s.size()) s.erase(mrp);

  constexpr std::string_view kRups = "РУПС";
  const std::size_t rups = s.find(kRups);
  if (rups != std::string::npos && rups + kRups.size() < s.size()) s.erase(rups, kRups.size());

  constexpr std::string_view kOffice = "ПОЧТАМТ";
  const std::size_t office = s.find(kOffice);
  if (office != std::string::npos) s.erase(office, kOffice.size());

  constexpr std::string_view kSettlement = "ПОС-";
  const std::size_t pos = s.find(kSettlement);
  if (pos != std::string::npos) {
    const std::size_t next = pos + kSettlement.size();
    // Requires at least one character beyond the one erased with the marker.
    if (next + 2 <= s.size() && static_cast<unsigned char>(s[next]) >= '9')
      s.erase(pos, kSettlement.size() + 1);
  }

  while (s.size() > 3 && s.back() >= '0' && s.back() <= '9') s.pop_back();
  // "КОВРОВ 12" has lost its digits by now; this drops the space they leave.
  return TrimAndCut(std::move(s));
}

}  // namespace norvik::batch
