// Step 3: chains of names that fit the classifier's hierarchy, scored.
#include <algorithm>
#include <span>
#include <utility>

#include "match/internal/steps.h"
#include "match/internal/words.h"
#include "match/weights.h"

namespace norvik::match {

namespace {

// How many of the best settlement chains get the search of every street of the parent
// when no word found a street (typing mistakes).
constexpr size_t kFuzzyStreetChains = 3;
// Settlement chains behind the best one by weights::kStreetReach get no street search, nor
// any beyond the first so many.
constexpr size_t kMaxSettlements = 16;
// Settlements the postal index is weighed for, at most.
constexpr size_t kMaxIndexed = 5000;
// Settlements as well named as the best one (homonyms, weights::kHomonymMargin) whose
// streets are looked for beyond the first kMaxSettlements, at most: every one of them
// that has a street the words name is a reading of the address.
constexpr size_t kMaxHomonyms = 4000;

using namespace weights;

bool Disjoint(const TokenSet& tokens, const std::vector<bool>& used) {
  for (uint16_t p : tokens)
    if (used[p]) return false;
  return true;
}

void Use(const TokenSet& tokens, std::vector<bool>& used) {
  for (uint16_t p : tokens) used[p] = true;
}

double PartScore(const NameMatch& m) {
  return m.quality + (m.type_fits ? kTypeFits : 0) - (m.type_clash ? kTypeClash : 0) -
         (m.type_other ? kTypeOther : 0);
}

// The postal index agrees with the chain ending at deepest. Written exactly by the
// classifier for an object of the chain (its own index or a parent's: an object without one
// of its own carries its parent's) or for a house row of the deepest, it fits the chain as
// well as any other chain it is written for: a town's index read on a street of it says
// nothing about which street. An index only inside the range an object's offices serve says
// less, the less the wider the range (at most what a town's range says).
double IndexScore(const MatchIndex& index, uint32_t deepest, int32_t postal) {
  if (postal == 0) return 0;
  const ObjectRec& d = index.objects[deepest];
  for (uint32_t h = 0; h < d.houses_count; ++h)
    if (index.houses[d.houses_first + h].index == postal) return kIndexWritten;
  int ranged = 0;  // the level of the deepest object whose range holds the index
  for (int32_t o = int32_t(deepest); o >= 0; o = index.objects[size_t(o)].parent) {
    const ObjectRec& r = index.objects[size_t(o)];
    if (r.index == postal) return kIndexWritten;
    const bool in_range = r.idx_max > 0 && postal >= r.idx_min && postal <= r.idx_max;
    if (in_range && ranged == 0) ranged = r.level;
    if (r.level == 1 && r.idx_max > 0 && ranged == 0) return -kIndexOutOfRegion;
  }
  return kIndexPerLevel * std::min(ranged, 3);
}

// A street written without its type that is a УЛ: the usual reading of a street's name.
bool UsualType(const MatchIndex& index, const NameMatch& s) {
  return s.type_token < 0 && index.TypeText(index.objects[s.object].type) == "УЛ";
}

// The chain c with the street s of its deepest object in front.
Chain WithStreet(const MatchIndex& index, const Chain& c, const NameMatch& s) {
  Chain sc = c;
  sc.parts.insert(sc.parts.begin(), s);
  sc.deepest = s.object;
  sc.usual_type = UsualType(index, s);
  Use(s.tokens, sc.used);
  sc.score += PartScore(s);
  return sc;
}

// Best first; of two chains that score alike, a street with the usual reading of a street
// name written without its type (УЛ) before the others (ПЕР, ПЛ ...).
bool BetterChain(const Chain& a, const Chain& b) {
  if (a.score != b.score) return a.score > b.score;
  return a.usual_type && !b.usual_type;
}

}  // namespace

std::vector<Chain> BuildChains(const MatchIndex& index, Tokens& t,
                               const std::vector<NameMatch>& places) {
  // The matches of each object, best first (places holds them in that order): the
  // places' positions sorted by object, then position; an object's run is found by search.
  // The places come sorted by object, or as two such runs (more found later appended).
  std::vector<std::pair<uint32_t, uint32_t>> by_object;
  by_object.reserve(places.size());
  for (size_t i = 0; i < places.size(); ++i) by_object.emplace_back(places[i].object, uint32_t(i));
  const auto second_run = std::is_sorted_until(by_object.begin(), by_object.end());
  if (std::is_sorted(second_run, by_object.end()))
    std::inplace_merge(by_object.begin(), second_run, by_object.end());
  else
    std::sort(by_object.begin(), by_object.end());
  // Most ancestors have no match: a bit per object (objects may share a bit) tells so
  // without the search.
  constexpr uint32_t kFilterBits = 1u << 16;
  std::vector<uint64_t> filter(kFilterBits / 64, 0);
  for (const NameMatch& m : places)
    filter[(m.object % kFilterBits) / 64] |= uint64_t(1) << (m.object % 64);
  auto matches_of = [&](uint32_t object) {
    if (!(filter[(object % kFilterBits) / 64] >> (object % 64) & 1))
      return std::span(by_object.end(), by_object.end());
    auto lo = std::lower_bound(by_object.begin(), by_object.end(), std::pair{object, 0u});
    auto hi = lo;
    while (hi != by_object.end() && hi->first == object) ++hi;
    return std::span(lo, hi);
  };
  const size_t n = t.items.size();

  // Settlement chains: every place found, with those of its ancestors the address names
  // too (with words of their own) and the postal index. Scored first on token masks,
  // then made in full for the best ones only.
  struct Pre {
    size_t place;
    double score;
    double words = 0;  // the score of the words alone, before the postal index
  };
  std::vector<Pre> pre;
  pre.reserve(places.size());
  auto mask_of = [](const TokenSet& tokens) {
    uint64_t mask = 0;
    for (uint16_t p : tokens) mask |= uint64_t(1) << (p & 63);
    return mask;
  };
  // The objects lie all over the index: each is asked for from memory a few places ahead,
  // and its parent (read on the way up) once the object is there.
  constexpr size_t kAhead = 8, kParentAhead = 4;
  for (size_t pi = 0; pi < places.size(); ++pi) {
    if (pi + kAhead < places.size()) __builtin_prefetch(&index.objects[places[pi + kAhead].object]);
    if (pi + kParentAhead < places.size()) {
      const int32_t up = index.objects[places[pi + kParentAhead].object].parent;
      if (up >= 0) __builtin_prefetch(&index.objects[size_t(up)]);
    }
    const NameMatch& m = places[pi];
    uint64_t used = mask_of(m.tokens);
    double score = PartScore(m);
    for (int32_t a = index.objects[m.object].parent; a >= 0; a = index.objects[size_t(a)].parent) {
      for (const auto& [object, pos] : matches_of(uint32_t(a))) {
        const NameMatch* am = &places[pos];
        const uint64_t mask = mask_of(am->tokens);
        if (used & mask) continue;
        used |= mask;
        score += PartScore(*am);
        break;
      }
    }
    pre.push_back(Pre{pi, score, score});
  }
  auto by_score = [](const Pre& a, const Pre& b) { return a.score > b.score; };
  std::stable_sort(pre.begin(), pre.end(), by_score);
  // The postal index, for those that it may still bring to the front.
  if (t.postal_index != 0 && !pre.empty()) {
    const double reach = pre.front().score - kStreetReach - kIndexWritten;
    size_t keep = 0;
    while (keep < pre.size() && keep < kMaxIndexed && pre[keep].score >= reach) ++keep;
    pre.resize(keep);
    for (Pre& p : pre) p.score += IndexScore(index, places[p.place].object, t.postal_index);
    std::stable_sort(pre.begin(), pre.end(), by_score);
  }
  // Streets are looked for under the best settlements only: a street's name adds at most
  // its words' worth, so a settlement far behind cannot come first.
  // The settlements to look for streets in: the best ones, and every homonym of the best
  // (as well named) that has a street the free words may name.
  std::vector<size_t> chosen;
  double best_words = -1e9;
  for (size_t k = 0; k < pre.size() && k < kMaxSettlements; ++k) {
    if (pre[k].score < pre.front().score - kStreetReach) break;
    chosen.push_back(k);
  }
  for (size_t k : chosen) best_words = std::max(best_words, pre[k].words);
  if (pre.size() > chosen.size()) {
    // The stems of the words that may name a street, once.
    std::vector<std::pair<uint16_t, std::vector<std::string>>> stems;
    for (size_t i = 0; i < n; ++i) {
      const Token& k = t.items[i];
      if (k.role == TokenRole::kName && !k.type_only && !k.number && k.text.size() >= 3)
        stems.emplace_back(uint16_t(i), WordStems(k.text));
    }
    // The street keys of every homonym the words may name, then looked up with the memory
    // asked for a few keys ahead (they lie all over the key table).
    struct Probe {
      size_t k;
      uint64_t key;
    };
    std::vector<Probe> probes;
    size_t looked = 0;
    for (size_t k = chosen.size(); k < pre.size() && looked < kMaxHomonyms && !stems.empty(); ++k) {
      if (k + kAhead < pre.size())
        __builtin_prefetch(&index.objects[places[pre[k + kAhead].place].object]);
      if (pre[k].words < best_words - kHomonymMargin) continue;
      const NameMatch& m = places[pre[k].place];
      const ObjectRec& o = index.objects[m.object];
      if (o.streets_count == 0 || o.level < 3) continue;
      // A region whose range leaves out the written postal index holds no street that
      // serves it: such a homonym cannot come near the best.
      if (t.postal_index != 0 && IndexScore(index, m.object, t.postal_index) < 0) continue;
      ++looked;
      for (const auto& [pos, word_stems] : stems) {
        if (std::find(m.tokens.begin(), m.tokens.end(), pos) != m.tokens.end()) continue;
        for (const std::string& stem : word_stems)
          probes.push_back(Probe{k, ScopedKey(m.object, stem)});
      }
    }
    constexpr size_t kFar = 16, kNear = 6;
    for (size_t p = 0; p < probes.size() && p < kFar; ++p)
      index.Prefetch(Keys::kStreet, probes[p].key, 0);
    for (size_t p = 0; p < probes.size(); ++p) {
      if (p + kFar < probes.size()) index.Prefetch(Keys::kStreet, probes[p + kFar].key, 0);
      if (p + kNear < probes.size()) index.Prefetch(Keys::kStreet, probes[p + kNear].key, 1);
      if (!chosen.empty() && chosen.back() == probes[p].k) continue;
      if (!index.Find(Keys::kStreet, probes[p].key).empty()) chosen.push_back(probes[p].k);
    }
  }
  std::vector<Chain> settled;
  for (size_t k : chosen) {
    const NameMatch& m = places[pre[k].place];
    Chain c;
    c.used.assign(n, false);
    c.deepest = m.object;
    c.parts.push_back(m);
    Use(m.tokens, c.used);
    c.score = PartScore(m);
    for (int32_t a = index.objects[m.object].parent; a >= 0; a = index.objects[size_t(a)].parent) {
      for (const auto& [object, pos] : matches_of(uint32_t(a))) {
        const NameMatch* am = &places[pos];
        if (!Disjoint(am->tokens, c.used)) continue;
        c.parts.push_back(*am);
        Use(am->tokens, c.used);
        c.score += PartScore(*am);
        break;
      }
    }
    settled.push_back(std::move(c));
  }

  // Streets of each chain's deepest object.
  std::vector<Chain> chains;
  for (size_t ci = 0; ci < settled.size(); ++ci) {
    Chain& c = settled[ci];
    bool free_words = false;
    for (size_t i = 0; i < n; ++i)
      if (!c.used[i] && t.items[i].role == TokenRole::kName && !t.items[i].type_only)
        free_words = true;
    std::vector<NameMatch> streets;
    if (free_words && index.objects[c.deepest].streets_count > 0)
      streets =
          FindStreets(index, t, c.deepest, c.used, ci < kFuzzyStreetChains && ci < kMaxSettlements);
    for (const NameMatch& s : streets) chains.push_back(WithStreet(index, c, s));
    c.street_wanted = free_words;
    // A district's name written after the settlement may as well be the settlement's street
    // ("верхний кадам советский"): that reading too, without the district.
    if (index.objects[c.deepest].streets_count > 0 && c.parts.size() >= 2) {
      const uint16_t place_last =
          *std::max_element(c.parts[0].tokens.begin(), c.parts[0].tokens.end());
      for (size_t pi = 1; pi < c.parts.size(); ++pi) {
        const NameMatch& d = c.parts[pi];
        if (index.objects[d.object].level != 2 || d.tokens.empty() ||
            *std::min_element(d.tokens.begin(), d.tokens.end()) < place_last)
          continue;
        Chain without = c;
        without.parts.erase(without.parts.begin() + std::ptrdiff_t(pi));
        for (uint16_t p : d.tokens) without.used[p] = false;
        without.score -= PartScore(d);
        for (const NameMatch& s : FindStreets(index, t, c.deepest, without.used, false))
          chains.push_back(WithStreet(index, without, s));
        break;
      }
    }
    chains.push_back(std::move(c));
  }

  for (Chain& c : chains) c.score += IndexScore(index, c.deepest, t.postal_index);
  std::stable_sort(chains.begin(), chains.end(), BetterChain);
  return chains;
}

namespace {

// The house list of the object that holds the house, -1 for none.
int32_t ListedHouse(const MatchIndex& index, const Tokens& t, uint32_t object) {
  if (t.house.empty()) return -1;
  const ObjectRec& d = index.objects[object];
  for (uint32_t h = 0; h < d.houses_count; ++h) {
    const HouseRec& hr = index.houses[d.houses_first + h];
    if (HouseInList(index.Text(hr.text, hr.len), t.house)) return int32_t(d.houses_first + h);
  }
  return -1;
}

// Settlements directly under a place, at most this many, are asked for the best street's
// homonyms.
constexpr size_t kMaxUnwrittenPlaces = 400;
// A street's name of at most so many letters, read with a typing mistake, has its
// neighbours within one mistake more weighed too: a mistake in a short word leaves little
// of it sure.
constexpr size_t kShortStreetName = 6;

}  // namespace

void ScoreHouses(const MatchIndex& index, const Tokens& t, std::vector<Chain>& chains) {
  if (t.house.empty()) return;
  for (Chain& c : chains) {
    const int32_t h = ListedHouse(index, t, c.deepest);
    if (h < 0) continue;
    c.house_listed = true;
    c.house_index = index.houses[size_t(h)].index;
    c.score += kHouseListed;
  }
  std::stable_sort(chains.begin(), chains.end(), BetterChain);
}

void AddCloseReadings(const MatchIndex& index, const Tokens& t, std::vector<Chain>& chains) {
  if (chains.empty()) return;
  const Chain& best = chains.front();
  if (best.parts.size() < 2 || index.objects[best.deepest].level != 5) return;
  const NameMatch& street = best.parts.front();
  const int32_t place = index.objects[best.deepest].parent;
  if (place < 0 || uint32_t(place) != best.parts[1].object) return;
  // The chain without its street, and what the street's words may name instead.
  std::vector<bool> used = best.used;
  for (uint16_t p : street.tokens) used[p] = false;
  const double base = best.score - PartScore(street) -
                      IndexScore(index, best.deepest, t.postal_index) -
                      (best.house_listed ? kHouseListed : 0);
  std::vector<Chain> more;
  auto add = [&](const NameMatch& s) {
    Chain c = best;
    c.parts.front() = s;
    c.deepest = s.object;
    c.usual_type = UsualType(index, s);
    const int32_t h = ListedHouse(index, t, s.object);
    c.house_listed = h >= 0;
    c.house_index = h >= 0 ? index.houses[size_t(h)].index : 0;
    c.score = base + PartScore(s) + IndexScore(index, s.object, t.postal_index) +
              (c.house_listed ? kHouseListed : 0);
    more.push_back(std::move(c));
  };
  auto same_words = [&](const NameMatch& s) {
    return std::equal(s.tokens.begin(), s.tokens.end(), street.tokens.begin(), street.tokens.end());
  };
  // Namesakes under the settlements of the place that the address leaves out.
  const bool scan = street.edits > 0 || street.loose;
  size_t asked = 0;
  for (uint32_t under : index.PlacesUnder(uint32_t(place))) {
    const ObjectRec& u = index.objects[under];
    if (u.parent != place || u.streets_count == 0) continue;
    if (++asked > kMaxUnwrittenPlaces) break;
    for (const NameMatch& s : FindStreets(index, t, under, used, scan))
      if (same_words(s) && index.NameText(s.name) == index.NameText(street.name)) add(s);
  }
  // A short street name read with typing mistakes: the place's other streets within one
  // mistake more are readings as well ("Лехна": ЛЕСНАЯ, and ЛЕНИНА), never better ones (the
  // search found them no reading of their own).
  size_t letters = 0;
  for (uint16_t p : street.tokens) letters += t.items[p].text.size();
  if (street.edits > 0 && letters <= kShortStreetName) {
    const size_t before = more.size();
    for (const NameMatch& s : FindStreetsNear(index, t, uint32_t(place), used)) {
      if (s.object == street.object || !same_words(s)) continue;
      if (std::any_of(chains.begin(), chains.end(),
                      [&](const Chain& c) { return c.deepest == s.object; }))
        continue;
      add(s);
    }
    for (size_t i = before; i < more.size(); ++i)
      more[i].score = std::min(more[i].score, best.score);
  }
  if (more.empty()) return;
  // After the chains that score alike, so the street the address names directly stays first.
  chains.insert(chains.end(), std::make_move_iterator(more.begin()),
                std::make_move_iterator(more.end()));
  std::stable_sort(chains.begin(), chains.end(), BetterChain);
}

}  // namespace norvik::match
