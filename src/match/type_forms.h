// Fixed word lists of the match engine: the written forms of type words beyond what the
// classifier holds (its abbreviations, full names and the importer's variants), and the
// words of an address that never name an object.
#pragma once
#include <string_view>
#include <utility>
#include <vector>

namespace norvik::match {

// A written form of a type word (words joined by one blank, upper case, cp1251) and the
// abbreviations it may stand for.
struct ExtraTypeForm {
  std::string_view text;
  std::vector<std::string_view> socr;
};

// Common spellings, dotted and case forms: "П Г Т", "ПОСЕЛКА", "КРАЯ", "ПРОСП", "МКРН" ...:
// the rows of classifier/type_words.txt marked for the match engine.
const std::vector<ExtraTypeForm>& ExtraTypeForms();

// The region a word names as people call it ("ЧУВАШИЯ", "ХМАО", "ПОДМОСКОВЬЕ", "СПБ"): its
// code (CODREG) from region_names.txt, 0 when the word is none; second, the code of another
// region the same word names ("ЧР": Чеченская and Чувашская), 0 when there is none.
std::pair<int, int> RegionsOfName(std::string_view word);

// True for a word that carries no name: country, "ИНДЕКС", prepositions, remark words.
bool IsNoiseWord(std::string_view word);

}  // namespace norvik::match
