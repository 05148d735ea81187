// The written forms of type words that the importer, the correction engines, the
// word-index engines and the match engine know beyond the classifier's own abbreviations
// and full names: one table, type_words.txt beside this header (compiled in), each row
// saying which of them read it.
//
// Example: the forms the match engine knows.
//   for (const TypeWordRow& row : TypeWordTable())
//     if (row.match) Learn(row.form, row.types);
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace norvik::classifier {

struct TypeWordRow {
  enum class Correct { kNone, kAll, kFreeOnly };
  std::string form;  // upper case, cp1251, words joined by one blank
  std::vector<std::string> types;  // the abbreviations it may stand for (SCNAME)
  bool import = false;  // written into CLABBR by the importer
  Correct correct = Correct::kNone;  // turned into its abbreviation by the correction engines
  bool genitive = false;  // a genitive form rewritten into the nominative
  bool match = false;  // a type word of the match engine
};

// The rows of type_words.txt in their order. Throws std::logic_error naming the line when
// the compiled-in table is malformed (a fault of the build, found by the first call).
const std::vector<TypeWordRow>& TypeWordTable();

// Parses a table in the format of type_words.txt (UTF-8 or cp1251 bytes as given).
std::vector<TypeWordRow> ParseTypeWordTable(std::string_view text);

// The abbreviation a genitive form stands for ("РАЙОНА" -> "Р-Н"), "" when w is none.
std::string_view GenitiveTypeOf(std::string_view w);

}  // namespace norvik::classifier
