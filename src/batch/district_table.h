// The districts of the one region the settlement directory run knows, by the directory's
// own district number (KODR), and the address prefix the run builds from them.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace norvik::batch {

// The region whose districts the table names, as the prefix writes it.
inline constexpr std::string_view kDistrictRegionText = "ВЛАДИМИРСКАЯ ОБЛ";

struct DistrictEntry {
  int32_t KODR;  // the directory's district number
  std::string_view name;  // the district's name without its type; empty for the towns
};

// Entries 1..20 are DistrictTable[0..19].
extern const std::array<DistrictEntry, 20> DistrictTable;

// The number (1..20) of the first entry whose KODR is kodr, or -1 when there is none.
int FindDistrictIndex(int64_t kodr);

// The front of a settlement's address text: ",,REGION,NAME Р-Н" for a district with a name,
// ",,," for an entry without one, ",," when kodr is 0 or less or not in the table.
std::string DistrictPrefix(int64_t kodr);

}  // namespace norvik::batch
