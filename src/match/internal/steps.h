// The steps of the match engine and what they hand each other (see match.h for the road).
// Internal to src/match.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "match/match.h"
#include "match/match_index.h"

namespace norvik::match {

// --- 1. Tokens -----------------------------------------------------------------------------

enum class TokenRole : uint8_t {
  kName,  // a word or number that may belong to a name
  kIndex,  // the postal index
  kHouse,  // taken by the house, building or flat
  kNoise,  // a word that names nothing
};

struct Token {
  std::string text;  // upper case, Ё written Е, Latin look-alikes made Cyrillic
  bool number = false;  // digits only
  bool dot = false;  // a '.' followed it
  bool glued = false;  // the next token follows with nothing between
  char joiner = 0;  // '-' or '/' between it and the next token, no blanks
  int group = 0;  // parts separated by ',' or ';' have different groups
  TokenRole role = TokenRole::kName;
  bool remark = false;  // inside brackets
  bool ordinal = false;  // a number written as an ordinal ("2-Я", "ВТОРАЯ")
  std::string original;  // an ordinal word as written
  // Type words: the type (TypeRec index) of each written form that starts here, and
  // the number of tokens that form spans (0: no type word starts here).
  std::vector<uint16_t> types;
  int type_span = 0;
  bool type_only = false;  // a type word that cannot be a name word ("УЛ", "Р-Н")
  int region_name = 0;  // the region (CODREG) the word names as people call it, 0 none
  int region_other = 0;  // a second region the same word names ("ЧР"), 0 none
  // Every field alike (what the street search keeps from one settlement to the next is
  // taken again only for equal tokens).
  bool operator==(const Token&) const = default;
};

struct Tokens {
  std::vector<Token> items;
  int32_t postal_index = 0;
  std::string house, building, flat;
  std::string post_box;  // "А/Я 15", "В/Ч 12345": no part of the place, kept beside it
  bool had_remark = false;  // a remark in brackets was dropped
};

// Splits the text and recognises the postal index, type words and noise. House parts with
// a marker ("д", "корп", "кв" ...) are taken at once; bare numbers later (TakeBareHouse).
Tokens Tokenize(const MatchIndex& index, std::string_view cp1251_text);

// Takes bare numbers that no name used as house, then flat ("12", "12а", "15-3", "5/2").
void TakeBareHouse(Tokens& t, const std::vector<bool>& used_by_names);

// --- 2. Candidates -------------------------------------------------------------------------

// Token positions, at most 16, without allocation.
struct TokenSet {
  uint16_t v[16];
  uint8_t n = 0;
  void push_back(uint16_t p) {
    if (n < 16) v[n++] = p;
  }
  const uint16_t* begin() const { return v; }
  const uint16_t* end() const { return v + n; }
  uint16_t* begin() { return v; }
  uint16_t* end() { return v + n; }
  size_t size() const { return n; }
  bool empty() const { return n == 0; }
};

// How one name of the classifier matched tokens of the address.
struct NameMatch {
  uint32_t name = 0;  // NameRec
  uint32_t object = 0;  // ObjectRec
  TokenSet tokens;  // token positions it used, in order
  double quality = 0;  // sum over the name's words (1 an exact word)
  int edits = 0;  // typing mistakes corrected
  bool loose = false;  // a word matched only loosely (a shortened word, an initial)
  bool stretched = false;  // a word with more typing mistakes than its usual limit
  int type_token = -1;  // the type word that goes with it, -1 none
  bool type_fits = false;  // that type word is the object's type
  bool type_clash = false;  // a type word of the same level next to it is another type
  bool type_other = false;  // the type word next to it is of another level
};

// Names of levels 1..4 that the tokens may stand for, best match per object.
std::vector<NameMatch> FindPlaces(const MatchIndex& index, const Tokens& t);

// Places under a parent object whose names are within typing limits of the free words.
std::vector<NameMatch> FindPlacesUnder(const MatchIndex& index, const Tokens& t, uint32_t parent,
                                       const std::vector<bool>& used);

// Streets of a parent object the tokens may stand for, avoiding used tokens; with scan,
// a search over all the parent's streets when no word finds one (typing mistakes).
std::vector<NameMatch> FindStreets(const MatchIndex& index, const Tokens& t, uint32_t parent,
                                   const std::vector<bool>& used, bool scan);
// Every street of a parent whose words are within one typing mistake more than usual of the
// free words.
std::vector<NameMatch> FindStreetsNear(const MatchIndex& index, const Tokens& t, uint32_t parent,
                                       const std::vector<bool>& used);

// --- 3. Chains -----------------------------------------------------------------------------

struct Chain {
  std::vector<NameMatch> parts;  // from the deepest object up
  uint32_t deepest = 0;  // ObjectRec
  double score = 0;
  std::vector<bool> used;  // tokens explained by the chain
  bool street_wanted = false;  // words remain that may name a street not found
  bool house_listed = false;  // the house is in the street's house lists
  int32_t house_index = 0;  // the postal index of that house list
  bool usual_type = false;  // a street written without its type that is a УЛ
};

// Every chain the candidates form, scored, best first.
std::vector<Chain> BuildChains(const MatchIndex& index, Tokens& t,
                               const std::vector<NameMatch>& places);

// Adds the house's presence in the deepest object's house lists to each chain's score
// (with the postal index of that list), and sorts the chains again.
void ScoreHouses(const MatchIndex& index, const Tokens& t, std::vector<Chain>& chains);
// When the best chain ends at a street right under a written place, other readings of the
// street's words are added to the chains, each scored with its own index and house list:
// the streets of that name under the settlements of the place that the address leaves out,
// and, for a street read with typing mistakes, the place's streets within one mistake more.
void AddCloseReadings(const MatchIndex& index, const Tokens& t, std::vector<Chain>& chains);

// --- 4. Decision and 5. writing --------------------------------------------------------------

MatchResult Decide(const MatchIndex& index, const Tokens& t, const std::vector<Chain>& chains,
                   const MatchOptions& options, std::string_view input);

// "NAME SOCR" of the object with these codes, "" when there is none.
std::string ObjectText(const MatchIndex& index, const std::array<int32_t, 5>& codes);
// The address text of the result's objects and house parts.
std::string AddressText(const MatchIndex& index, const MatchResult& r);
// Fills levels, codes and text of r for the object.
void DescribeObject(const MatchIndex& index, uint32_t object, MatchResult& r);

// True when house (upper case, "12", "12А", "7К1") is in the list ("Н(1-35)", "1,3,5А").
bool HouseInList(std::string_view list, std::string_view house);

}  // namespace norvik::match
