/*
 * Cuts an address text at its commas into numbered parts and works out which part plays which
 * role. The parts land in a list that reads as empty outside its range, so the role pass can look
 * past the end without checks. That pass moves one index forward through index, region, district,
 * town and locality, so a role can only follow those before it, then takes the numbers off the
 * end.
 */
#include "batch/address_parts.h"

#include "text/text_bits.h"

namespace norvik::batch {

namespace {

std::string TrimBlanks(std::string_view s) { return std::string(Trim(s, " ")); }

bool Contains(std::string_view s, std::string_view what) {
  return s.find(what) != std::string_view::npos;
}

std::string_view LastChars(std::string_view s, std::size_t n) {
  return s.size() <= n ? s : s.substr(s.size() - n);
}

}  // namespace

const std::string& PartList::operator[](int k) const {
  static const std::string empty;
  return k >= 1 && k <= count_ ? part_[std::size_t(k)] : empty;
}

void PartList::Set(int k, std::string text) {
  if (k < 1 || k > kMaxParts) return;
  part_[std::size_t(k)] = std::move(text);
  if (count_ < k) count_ = k;
}

PartList SplitAtCommas(std::string_view text) {
  PartList parts;
  int k = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = text.find(',', start);
    std::string_view piece = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (k < kMaxParts) ++k;
    // Trimmed before the cut, so a cut part can still end in a blank.
    std::string p = TrimBlanks(piece);
    if (p.size() > kPartWidth) p.resize(kPartWidth);
    parts.Set(k, std::move(p));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return parts;
}

// Part from is given even when to is below it.
std::string JoinPartRange(const PartList& parts, int from, int to) {
  std::string r = parts[from];
  for (int k = from + 1; k <= to; ++k) {
    r += ',';
    r += parts[k];
  }
  return r;
}

PartRoles AssignPartRoles(const PartList& parts) {
  PartRoles r;
  const int count = parts.Count();
  int m = count;
  int i = 2;
  auto len = [&](int k) { return parts[k].size(); };
  // Stops at m even when that part is empty; take then moves on to m + 1.
  auto skip_empty = [&] {
    while (i < m && parts[i].empty()) ++i;
  };
  // One role taken by a test on a part longer than min_len; a part too short (or none)
  // is passed over, a part that fails the test is left for the next role.
  auto take = [&](int& pos, std::size_t min_len, auto&& test) {
    skip_empty();
    if (i <= m && len(i) > min_len) {
      if (test(std::string_view(parts[i]))) {
        pos = i;
        ++i;
      }
    } else {
      ++i;
    }
  };

  const std::string& p2 = parts[2];
  if (p2.size() == 6 && p2[0] >= '1' && p2[0] <= '9') {
    r.PosIndex = 2;
    i = 3;
  }
  // Parts are trimmed, so the blank in a type word means a name must stand before it.
  take(r.PosRegion, 4, [](std::string_view p) {
    return Contains(p, " ОБЛ") || Contains(p, " РЕСП") || Contains(p, " КРАЙ") ||
           Contains(p, " АО");
  });
  take(r.PosDistrict, 4, [](std::string_view p) { return Contains(p, " Р-Н"); });
  take(r.PosTown, 3, [](std::string_view p) {
    // The first " Г" within the last four characters stands at their end.
    return LastChars(p, 4).find(" Г") == 2;
  });
  take(r.PosPunkt, 4, [](std::string_view p) {
    std::string_view tail = LastChars(p, 5);
    return Contains(tail, " П") || Contains(tail, " С") || Contains(tail, " Д") ||
           Contains(tail, " ПГТ");
  });
  skip_empty();
  // Can lie past the last part, which reads as empty.
  r.PosStreet = i;
  // With ",101000,МОСКВА Г,ТВЕРСКАЯ УЛ,5,12" the street is part 4 and m drops from 6 to 4, giving
  // house 5 and flat 6. A lone number at the street's place leaves m below PosStreet.
  for (int twice = 0; twice < 2; ++twice)
    if (i <= m && len(m) < 12 && HasDigit(parts[m])) --m;
  if (m < count) {
    r.PosHouse = m + 1;
    if (m == count - 2) r.PosFlat = m + 2;
  }
  r.m = m;
  return r;
}

}  // namespace norvik::batch
