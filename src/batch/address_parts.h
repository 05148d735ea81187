// An address text cut at its commas into numbered parts, and the roles the parts play
// when a text is divided by position and by the type words it contains. Texts are cp1251.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace norvik::batch {

// At most this many parts; further parts replace the last one.
inline constexpr int kMaxParts = 48;
// Each part is cut to this many characters.
inline constexpr std::size_t kPartWidth = 64;

// Parts numbered from 1 to count; every other number reads as an empty text.
class PartList {
 public:
  int Count() const { return count_; }
  // Part k; "" for k outside 1..Count().
  const std::string& operator[](int k) const;
  // Sets part k (1..kMaxParts) and raises the count to k when below.
  void Set(int k, std::string text);

 private:
  std::array<std::string, kMaxParts + 1> part_;  // [0] unused
  int count_ = 0;
};

// Every "," ends a part; the text after the last "," is the last part (empty when the
// text ends with ","). Each part is trimmed of blanks at both ends and cut to kPartWidth.
// The count is the number of commas plus one, at most kMaxParts: once it is reached,
// each further part replaces part kMaxParts, which so ends up holding the last piece.
PartList SplitAtCommas(std::string_view text);

// Part from, then for each k from from + 1 to to: "," and part k.
std::string JoinPartRange(const PartList& parts, int from, int to);

// The positions of the parts that a text divided without the classifier gives to each
// field (0: none), and m, the last part of the street.
struct PartRoles {
  int PosIndex = 0, PosRegion = 0, PosDistrict = 0, PosTown = 0, PosPunkt = 0;
  int PosStreet = 0, PosHouse = 0, PosCorpus = 0, PosFlat = 0;
  int m = 0;
};

// Reads the roles off the parts: the postal index (part 2 of six characters starting with
// 1..9), then region, district, town and locality each by its type word, then the street
// from the next part on, and up to two numbers at the end as the house and the flat.
PartRoles AssignPartRoles(const PartList& parts);

}  // namespace norvik::batch
