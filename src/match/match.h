// The match engine: finds the classifier object a free-text address names, with its house,
// building and flat, a mark of how sure it is, and the close alternatives.
//
// Road of one address (match_address.cpp, MatchAddress; each step in its own file):
//   1. tokenize.cpp   the text becomes tokens: words, numbers, the postal index, house
//                     parts with a marker ("д.5 к.2 кв.7"), type words, noise;
//   2. candidates.cpp every name of the classifier that a run of words may stand for:
//                     exact, other case forms, shortened words, initials, typing mistakes,
//                     former names;
//   3. hierarchy.cpp  chains of those names that fit the classifier's hierarchy (region,
//                     district, town, locality, street), each scored by what it explains:
//                     names, type words, postal index (weights.h);
//   2'.               when the best chain ends above a street while words remain, the
//                     places of its area within wider typing limits, and the chains again;
//   3'. tokenize.cpp, bare numbers the best chain left become house and flat ("12",
//       houses.cpp    "12а", "15-3", "5/2"), and the house in a street's lists adds to
//                     that chain's score;
//   4. decide.cpp     the best chain, the mark and the alternatives;
//   5. write.cpp      the address text, the 15-digit code and the JSON line.
//
// Thread safety: MatchAddress only reads the index; any number of threads may call it at
// once on one index.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "match/match_index.h"

namespace norvik::match {

struct MatchOptions {
  // Two chains whose scores differ by less than this are too close to tell apart: the
  // result is marked ambiguous and the other one listed as an alternative.
  double close_margin = 0.6;
  int max_alternatives = 10;
};

// Doubts, summed into MatchResult::mark (0: sure).
enum MatchDoubt : int {
  kDoubtWord = 1,  // a word of the address was not recognised, or recognised loosely
  kDoubtType = 2,  // a type word disagrees with the object found
  kDoubtObject = 4,  // no object found, or the street the address names was not found
  kDoubtAmbiguous = 8,  // another object fits about as well
};

// One level of the result: the object's codes, name and type (cp1251); empty when the
// address names nothing at that level.
struct MatchLevel {
  std::array<int32_t, 5> codes{};
  std::string name;
  std::string socr;
  bool present() const { return !name.empty(); }
};

struct MatchAlternative {
  std::array<int32_t, 5> codes{};
  std::string text;  // the object's address text (cp1251)
  double score = 0;
};

struct MatchResult {
  bool found = false;  // an object was found
  std::array<int32_t, 5> codes{};  // of the deepest object found; all 0 when none
  int32_t postal_index = 0;  // written into the text; 0 none
  std::array<MatchLevel, 5> levels;  // region, district, town, locality, street
  std::string house, building, flat;  // as the address gives them (upper case)
  std::string post_box;  // a post box or military unit ("А/Я 15", "В/Ч 12345")
  int mark = kDoubtObject | kDoubtWord;  // sum of MatchDoubt
  double confidence = 0;  // 0..1
  double score = 0;
  std::vector<std::string> errors;  // what the doubts are about (cp1251)
  std::vector<MatchAlternative> alternatives;
  // "index,region SOCR,district SOCR,town SOCR,locality SOCR,street SOCR,house,building,
  // flat" as the classifier writes an address; the input text (upper case) when nothing
  // was found.
  std::string text;
};

// Matches one address (cp1251, any case). Never throws for any input text.
MatchResult MatchAddress(const MatchIndex& index, std::string_view cp1251_text,
                         const MatchOptions& options = {});

// The 15-digit code of the result ("000000000000000" when nothing was found).
std::string MatchCode(const MatchResult& result);

// The result as one line of UTF-8 JSON: parts (index, region, district, town, locality,
// street, house, building, flat; each object with its code and classifier text), code,
// text, mark, errors, confidence, alternatives.
std::string WriteMatchJson(const MatchResult& result);

}  // namespace norvik::match
