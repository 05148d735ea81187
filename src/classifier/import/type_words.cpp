/*
 * Supplies two fixed word tables and the folding applied to names. The tables are built on first
 * use and are already in the folded form, upper case without Ё, so a word from NormalizeName can
 * be compared with them byte by byte.
 */
#include "classifier/import/type_words.h"

#include "text/text_routines.h"

namespace norvik::classifier {

// The id is the position plus one: " " at index 0 is 1, "ИНДЕКС" at index 23 is 24. Inserting or
// reordering shifts the ids, and a 25th word would collide with kFirstNameWordId.
const std::vector<std::string>& ReservedWords() {
  static const std::vector<std::string> words = {
      " ", ",", ".", ";",                                        // 1..4
      "-", "/", "(", ")", "№", "N",                               // 5..10
      "ДОМ", "КВ", "КВАРТИРА", "КОМ", "КОРП", "КОРПУС", "СТР",    // 11..17
      "СТРОЕНИЕ", "ВЛД", "ВЛАДЕНИЕ", "ОФИС", "РОССИЯ", "РФ",      // 18..23
      "ИНДЕКС",                                                  // 24
  };
  return words;
}

const std::vector<TypeVariant>& TypeVariants() {
  static const std::vector<TypeVariant> variants = {
      {"ОБЛАСТЬ", {"ОБЛ"}},      {"РАЙОН", {"Р-Н"}},        {"Р-ОН", {"Р-Н"}},
      {"ГОР", {"Г"}},            {"ГОРОД", {"Г"}},          {"УЛИЦА", {"УЛ"}},
      {"ПЕРЕУЛОК", {"ПЕР"}},     {"ПРОСПЕКТ", {"ПР-КТ"}},   {"ПР-Т", {"ПР-КТ"}},
      {"ПРОСП", {"ПР-КТ"}},      {"ДЕР", {"Д"}},            {"ДЕРЕВНЯ", {"Д"}},
      {"СЕЛО", {"С"}},           {"ПОС", {"П"}},            {"ПОСЕЛОК", {"П"}},
      {"ПЛОЩАДЬ", {"ПЛ"}},       {"ПЛ-ДЬ", {"ПЛ"}},         {"ШОССЕ", {"Ш"}},
      {"НАБЕРЕЖНАЯ", {"НАБ"}},   {"БУЛЬВАР", {"Б-Р"}},      {"БУЛ", {"Б-Р"}},
      {"КВАРТАЛ", {"КВ-Л"}},     {"КВАРТ", {"КВ-Л"}},       {"МИКРОРАЙОН", {"МКР"}},
      {"МКРН", {"МКР"}},         {"ТУПИК", {"ТУП"}},        {"ПР-Д", {"ПРОЕЗД"}},
      {"РЕСПУБЛИКА", {"РЕСП"}},  {"РЕСП-КА", {"РЕСП"}},     {"ХУТОР", {"Х"}},
      {"СТАНИЦА", {"СТ-ЦА"}},    {"СЛОБОДА", {"СЛ"}},       {"МКР-Н", {"МКР"}},
      // Common shortenings the official list lacks ("пр.", "хут.", "п.г.т.").
      {"ПР", {"ПР-КТ"}},         {"ХУТ", {"Х"}},            {"П.Г.Т", {"ПГТ"}},
      {"П.Г.Т.", {"ПГТ"}},
      // "СТ" is written for both; the abbreviation itself wins (see the importer).
      {"СТ", {"СТ", "СТ-ЦА"}},
  };
  return variants;
}

// Folding swaps one byte for another, so the length changes only by the trimming: "  Орёл "
// becomes "ОРЕЛ". Only the space character is trimmed, not tabs, and a name of spaces alone gives
// an empty string.
std::string NormalizeName(std::string_view cp1251) {
  std::string s = UpperCyr(cp1251);
  for (char& c : s)
    if (c == '\xA8' || c == '\xB8') c = '\xC5';  // Ё ё -> Е
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

}  // namespace norvik::classifier
