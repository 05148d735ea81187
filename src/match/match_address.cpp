// The engine's entry: the road of one address through the steps (see match.h).
#include "match/internal/steps.h"
#include "match/match.h"

namespace norvik::match {

namespace {

// The area to search again when the best chain stops at a place while words remain: the
// district or region the address names (the chain's topmost part), else the region of the
// place found.
uint32_t SearchArea(const MatchIndex& index, const Chain& best) {
  uint32_t area = best.parts.back().object;
  if (index.objects[area].level > 2) {
    area = best.deepest;
    while (index.objects[area].parent >= 0 && index.objects[area].level > 1)
      area = uint32_t(index.objects[area].parent);
  }
  return area;
}

}  // namespace

MatchResult MatchAddress(const MatchIndex& index, std::string_view text,
                         const MatchOptions& options) {
  // 1. Tokens.
  Tokens t = Tokenize(index, text);
  // 2. Candidate places, and 3. the chains they form with their streets.
  std::vector<NameMatch> places = FindPlaces(index, t);
  std::vector<Chain> chains = BuildChains(index, t, places);
  // 2'. No street found while words remain: the places of the area the address names, with
  // a typing mistake or two more than the word keys find, and the chains again.
  if (!chains.empty() && index.objects[chains.front().deepest].level < 5 &&
      chains.front().street_wanted) {
    const Chain& best = chains.front();
    std::vector<NameMatch> more = FindPlacesUnder(index, t, SearchArea(index, best), best.used);
    if (!more.empty()) {
      places.insert(places.end(), more.begin(), more.end());
      chains = BuildChains(index, t, places);
    }
  }
  // 3'. Bare numbers the best chain's names did not use are the house and flat; the house
  // may then decide between streets of one name.
  if (!chains.empty()) {
    TakeBareHouse(t, chains.front().used);
    ScoreHouses(index, t, chains);
    AddCloseReadings(index, t, chains);
  }
  // 4. The decision, and 5. the text.
  return Decide(index, t, chains, options, text);
}

}  // namespace norvik::match
