// Step 4: the best chain, the mark and the alternatives.
#include <algorithm>
#include <cmath>

#include "match/internal/steps.h"
#include "match/internal/words.h"
#include "match/weights.h"

namespace norvik::match {

namespace {

// True when ancestor is o or lies above it.
bool IsAncestor(const MatchIndex& index, uint32_t ancestor, uint32_t o) {
  for (int32_t a = int32_t(o); a >= 0; a = index.objects[size_t(a)].parent)
    if (uint32_t(a) == ancestor) return true;
  return false;
}

std::array<int32_t, 5> Codes(const ObjectRec& o) {
  return {o.code[0], o.code[1], o.code[2], o.code[3], o.code[4]};
}

// True when the word is the name of a region or district, or a region as people call it:
// left unexplained by the chain found, it contradicts it.
bool NamesArea(const MatchIndex& index, const Token& k) {
  if (k.region_name != 0) return true;
  for (const KeyRec& h : index.Find(Keys::kWord, TextKey(k.text))) {
    const int level = h.word >> 8;
    if ((level == 1 || level == 2) && index.NameText(h.name) == k.text) return true;
  }
  return false;
}

void NotFound(const Tokens& t, std::string_view input, MatchResult& r) {
  r.found = false;
  r.mark = kDoubtObject | kDoubtWord;
  r.errors.push_back("no object of the classifier found");
  std::string text;
  for (char c : input) text += FoldLetter(c);
  r.text = text;
  r.house = t.house;
  r.building = t.building;
  r.flat = t.flat;
  r.post_box = t.post_box;
  r.postal_index = t.postal_index;
}

}  // namespace

MatchResult Decide(const MatchIndex& index, const Tokens& t, const std::vector<Chain>& chains,
                   const MatchOptions& options, std::string_view input) {
  MatchResult r;
  if (chains.empty()) {
    NotFound(t, input, r);
    return r;
  }
  const Chain& best = chains.front();
  r.found = true;
  r.score = best.score;
  r.mark = 0;
  r.house = t.house;
  r.building = t.building;
  r.flat = t.flat;
  r.post_box = t.post_box;

  // Words the chain leaves unexplained.
  for (size_t i = 0; i < t.items.size(); ++i) {
    const Token& k = t.items[i];
    if (best.used[i] || k.role != TokenRole::kName || k.type_span > 0 || k.type_only) continue;
    if (k.remark) continue;
    // A number no name read and that is no house part is a word like any other.
    r.mark |= kDoubtWord;
    r.errors.push_back((NamesArea(index, k) ? "word names another region or district: "
                                            : "word not recognised: ") +
                       k.text);
  }
  // A type word that no object of the chain took: an object was named and not found (a
  // street, when the type word is a street's).
  bool street_type_left = false;
  for (size_t i = 0; i < t.items.size(); ++i) {
    const Token& k = t.items[i];
    if (k.type_span == 0 || best.used[i] || k.role != TokenRole::kName || k.remark) continue;
    // Taken: the type word of a part, or inside a part's words, or a word of its name
    // written as a type word ("ЧУВАШСКАЯ РЕСПУБЛИКА - ЧУВАШИЯ").
    bool taken = std::any_of(best.parts.begin(), best.parts.end(), [&](const NameMatch& p) {
      if (p.type_token == int(i)) return true;
      if (p.tokens.empty()) return false;
      if (i > *p.tokens.begin() && i < *(p.tokens.end() - 1)) return true;
      std::string_view words[16];
      const size_t n = NameWordViews(index.NameText(p.name), words, 16);
      return std::find(words, words + n, std::string_view(k.text)) != words + n;
    });
    if (taken) continue;
    bool street = std::all_of(k.types.begin(), k.types.end(),
                              [&](uint16_t ty) { return index.types[ty].kind == kKindStreet; });
    if (street) {
      street_type_left = true;
    } else if (k.type_only) {
      r.mark |= kDoubtObject;
      r.errors.push_back("type word of no object found: " + k.text);
    }
  }
  if (index.objects[best.deepest].level < 5 &&
      ((best.street_wanted && (r.mark & kDoubtWord)) || street_type_left)) {
    r.mark |= kDoubtObject;
    r.errors.push_back("street not found");
  }
  for (const NameMatch& p : best.parts) {
    if (p.type_clash || p.type_other) {
      r.mark |= kDoubtType;
      r.errors.push_back("type word disagrees: " + t.items[size_t(p.type_token)].text + " for " +
                         std::string(index.NameText(p.name)));
    }
    if (p.stretched) {
      r.mark |= kDoubtWord;
      r.errors.push_back("recognised with more typing mistakes than usual: " +
                         std::string(index.NameText(p.name)));
    }
  }

  // The closest other object: neither the best one's ancestor nor its descendant, unless
  // the descendant reads as many words otherwise ("верхний кадам советский": the village
  // of the Советский district, or the village's Советский street).
  const auto words_read = [](const Chain& c) {
    return std::count(c.used.begin(), c.used.end(), true);
  };
  double second = -1e9;
  for (size_t i = 1; i < chains.size(); ++i) {
    const Chain& c = chains[i];
    if (IsAncestor(index, c.deepest, best.deepest)) continue;
    if (IsAncestor(index, best.deepest, c.deepest) && words_read(c) < words_read(best)) continue;
    bool listed = std::any_of(
        r.alternatives.begin(), r.alternatives.end(),
        [&](const MatchAlternative& a) { return a.codes == Codes(index.objects[c.deepest]); });
    if (listed) continue;
    if (second < -1e8) second = c.score;
    if (c.score < best.score - options.close_margin ||
        int(r.alternatives.size()) >= options.max_alternatives)
      break;
    MatchResult alt;
    DescribeObject(index, c.deepest, alt);
    alt.house = t.house;
    alt.building = t.building;
    alt.flat = t.flat;
    r.alternatives.push_back(MatchAlternative{alt.codes, AddressText(index, alt), c.score});
  }
  if (!r.alternatives.empty()) {
    r.mark |= kDoubtAmbiguous;
    r.errors.push_back("another object fits as well");
  }

  DescribeObject(index, best.deepest, r);
  // The postal index: that of the house's list, else the address's own when the object
  // serves it, else the object's.
  const ObjectRec& d = index.objects[best.deepest];
  bool served = false;
  for (int32_t o = int32_t(best.deepest); o >= 0 && t.postal_index > 0 && !served;
       o = index.objects[size_t(o)].parent) {
    const ObjectRec& x = index.objects[size_t(o)];
    served = x.index == t.postal_index ||
             (x.idx_max > 0 && t.postal_index >= x.idx_min && t.postal_index <= x.idx_max);
  }
  r.postal_index = best.house_index > 0 ? best.house_index : served ? t.postal_index : d.index;
  if (t.postal_index > 0 && !served && best.house_index != t.postal_index) {
    // A postal index is no noise: one that serves none of the objects found says the
    // address may name another place.
    r.mark |= kDoubtWord;
    r.errors.push_back("postal index of no object found: " + std::to_string(t.postal_index));
  }
  r.text = AddressText(index, r);

  using namespace weights;
  const double margin =
      second < -1e8 ? kConfidenceLeadCap : std::min(kConfidenceLeadCap, best.score - second);
  r.confidence = std::clamp(0.5 + margin / kConfidencePerLead, 0.0, 1.0) *
                 (r.mark == 0 ? 1.0 : kConfidenceDoubted);
  r.confidence = std::round(r.confidence * 1000) / 1000;
  return r;
}

}  // namespace norvik::match
