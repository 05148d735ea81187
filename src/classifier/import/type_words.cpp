/*
 * Holds the importer's fixed word lists, each built on first use and then shared, and the
 * normalization of names.
 */
#include "classifier/import/type_words.h"

#include "classifier/type_word_table.h"

#include "text/text_routines.h"

namespace norvik::classifier {

// A word's id is its index plus one, so "ИНДЕКС" at index 23 has id 24; inserting or reordering
// entries would shift the ids.
const std::vector<std::string>& ReservedWords() {
  static const std::vector<std::string> words = {
      " ",        ",",   ".",        ";",  // 1..4
      "-",        "/",   "(",        ")",    "№",      "N",  // 5..10
      "ДОМ",      "КВ",  "КВАРТИРА", "КОМ",  "КОРП",   "КОРПУС", "СТР",  // 11..17
      "СТРОЕНИЕ", "ВЛД", "ВЛАДЕНИЕ", "ОФИС", "РОССИЯ", "РФ",  // 18..23
      "ИНДЕКС",  // 24
  };
  return words;
}

const std::vector<TypeVariant>& TypeVariants() {
  static const std::vector<TypeVariant> variants = [] {
    std::vector<TypeVariant> v;
    for (const TypeWordRow& row : TypeWordTable())
      if (row.import) v.push_back(TypeVariant{row.form, row.types});
    return v;
  }();
  return variants;
}

std::string NormalizeName(std::string_view cp1251) {
  std::string s = UpperCyr(cp1251);
  // In cp1251, A8 is Ё, B8 is ё and C5 is Е.
  for (char& c : s)
    if (c == '\xA8' || c == '\xB8') c = '\xC5';  // Ё ё -> Е
  // Only spaces are trimmed, not tabs; a name of nothing but spaces becomes empty.
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

}  // namespace norvik::classifier
