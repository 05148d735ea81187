/*
 * Looks up a district number in a fixed table and builds the front of a settlement's address text
 * from the entry found.
 */
#include "batch/district_table.h"

#include <algorithm>

namespace norvik::batch {

const std::array<DistrictEntry, 20> DistrictTable = {{
    {100, ""},
    {200, ""},
    {300, ""},
    {310, ""},
    {400, "АЛЕКСАНДРОВСКИЙ"},
    {460, "ВЯЗНИКОВСКИЙ"},
    {480, "ГОРОХОВЕЦКИЙ"},
    {500, "ГУСЬ-ХРУСТАЛЬНЫЙ"},
    {540, "КАМЕШКОВСКИЙ"},
    {560, "КИРЖАЧСКИЙ"},
    {580, "КОВРОВСКИЙ"},
    {620, "КОЛЬЧУГИНСКИЙ"},
    {660, "МЕЛЕНКОВСКИЙ"},
    {680, "МУРОМСКИЙ"},
    {720, "ПЕТУШИНСКИЙ"},
    {740, "СЕЛИВАНОВСКИЙ"},
    {780, "СОБИНСКИЙ"},
    {800, "СУДОГОДСКИЙ"},
    {840, "СУЗДАЛЬСКИЙ"},
    {860, "ЮРЬЕВ-ПОЛЬСКИЙ"},
}};

namespace {

// Widths the prefix is cut to before and after its type word.
constexpr std::size_t kPrefixNameWidth = 44;
constexpr std::size_t kPrefixWidth = 48;

}  // namespace

int FindDistrictIndex(int64_t kodr) {
  for (std::size_t i = 0; i < DistrictTable.size(); ++i)
    if (DistrictTable[i].KODR == kodr) return static_cast<int>(i) + 1;
  return -1;
}

// The commas decide where a name appended after one more comma lands: part 5 behind a named
// district or ",,,", but part 4 behind ",,".
std::string DistrictPrefix(int64_t kodr) {
  if (kodr <= 0) return ",,";
  const int i = FindDistrictIndex(kodr);
  if (i <= 0) return ",,";
  const DistrictEntry& d = DistrictTable[i - 1];
  if (d.name.empty()) return ",,,";
  std::string prefix = ",,";
  prefix += kDistrictRegionText;
  prefix += ',';
  prefix += d.name;
  // Cutting to 44 first leaves room for the four characters of the type word within 48. The
  // longest name here gives 35, so no present entry is cut.
  prefix.resize(std::min(prefix.size(), kPrefixNameWidth));
  prefix += " Р-Н";
  prefix.resize(std::min(prefix.size(), kPrefixWidth));
  return prefix;
}

}  // namespace norvik::batch
