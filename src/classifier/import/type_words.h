// Fixed word lists the importer writes into the classifier: the reserved entries of the
// word table and the written variants of type abbreviations.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace norvik::classifier {

// CLWORDS ids 1..24 are reserved; name words start at kFirstNameWordId.
//   1..4   separator tokens that end a type-word group: " ", ",", ".", ";"
//   5..24  tokens of addresses that never name an object: "-", "/", "(", ")", "№", "N"
//          (Latin), "ДОМ", "КВ", "КВАРТИРА", "КОМ", "КОРП", "КОРПУС", "СТР", "СТРОЕНИЕ",
//          "ВЛД", "ВЛАДЕНИЕ", "ОФИС", "РОССИЯ", "РФ", "ИНДЕКС"
// The word-index engines give a token with one of these ids no candidates, and ids 1..4
// also close the group of tokens read as one type word ("Р-Н" stays one group because
// "-" is 5). A name word that equals a reserved word keeps the reserved id.
inline constexpr int32_t kFirstNameWordId = 25;
// Texts of ids 1..24 in order (cp1251).
const std::vector<std::string>& ReservedWords();

// A hand-written variant of a type abbreviation and the abbreviations (upper-case SCNAME)
// it may stand for.
struct TypeVariant {
  std::string text;
  std::vector<std::string> socr;
};
// The usual written forms beyond SCNAME and SOCRNAME: "ГОР" for "Г", "Р-ОН" for "Р-Н",
// "ПР-Т", "ПРОСП" and "ПР" for "ПР-КТ", "ХУТ" for "Х", "П.Г.Т." for "ПГТ" and so on
// (cp1251, upper case): the rows of classifier/type_words.txt marked for the importer.
const std::vector<TypeVariant>& TypeVariants();

// Upper case as the tokenizers make it (UpperCyr), with Ё and ё written Е, surrounding
// blanks removed.
std::string NormalizeName(std::string_view cp1251);

}  // namespace norvik::classifier
