// Suggestions as an address is typed: the classifier's objects a partial address may be
// heading for, best first.
//
// The text is read as the words written so far and a last word that may be unfinished
// ("Г МУРОМ УЛ СОВ": "Г МУРОМ УЛ" and "СОВ"; a text that ends in a blank or a comma has
// no unfinished word). The words before it are matched by the match engine (typing
// mistakes, case forms and type words as it understands them); the object they name is the
// context, and the suggestions are the streets and places under it whose name has a word
// that begins with the last word (or is one typing mistake away from beginning with it,
// for 4 letters or more). Without a context, the places (region to locality) of the whole
// classifier, or of one region, are searched. A house number after a street gives the
// address with that house.
//
// Order: names that begin with the word before those that have it later, exact before
// mistyped; under a context, objects of the type word written before the last word first
// ("УЛ СОВ": streets), then deeper objects (a street before a locality of the same name);
// without one, larger places first (more streets and places under them); then by name.
//
// Example:
//   Suggester s(index);
//   for (const MatchResult& r : s.Suggest("Г МУРОМ УЛ СОВ", {.count = 10}))
//     puts(r.text.c_str());  // "602254,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,СОВЕТСКАЯ УЛ,,,"
//
// Thread safety: a Suggester is built once and only read; any number of threads may call
// Suggest at once. It keeps a reference to the index, which must outlive it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "match/match.h"
#include "match/match_index.h"

namespace norvik::match {

struct SuggestOptions {
  int count = 10;  // suggestions at most
  int32_t region = 0;  // only this region's objects (CODREG), 0 any
};

class Suggester {
 public:
  // Builds the table of the places' name words (a few seconds on the national classifier).
  explicit Suggester(const MatchIndex& index);

  // Each suggestion as a match result: found, codes, levels and postal index of its
  // object, house parts when the text gave a house, text as the engine writes it, mark 0
  // for a name that begins with the word as typed, kDoubtWord for a mistyped one.
  std::vector<MatchResult> Suggest(std::string_view cp1251_text,
                                   const SuggestOptions& options) const;

  // The deepest level (0 region .. 4 street) of a suggestion.
  static int LevelOf(const MatchResult& r);

 private:
  struct Word {
    std::string_view text;  // into the index's text pool
    uint32_t object;
    bool first;  // the name's first word
  };
  // The match engine's result for the words before the unfinished one.
  MatchResult HeadMatch(const std::string& head) const;

  const uint64_t id_;  // this suggester's number, never reused
  const MatchIndex& index_;
  std::vector<Word> words_;  // every word of every place's current name, sorted by text
  std::vector<Word> large_words_;  // the same of the large places only
  std::vector<uint32_t> weight_;  // per object: the streets and places under a place
};

}  // namespace norvik::match
