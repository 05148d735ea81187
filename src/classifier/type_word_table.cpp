/*
 * Parses the compiled-in tab-separated text into rows once, on first use, and answers genitive
 * lookups from them. Lines and columns are split as views on the input and then copied into
 * strings, so the rows do not depend on the text afterwards. A line that breaks the format throws
 * std::logic_error, so a caller gets the whole table or nothing.
 */
#include "classifier/type_word_table.h"

#include <stdexcept>

namespace norvik::classifier {

extern const char* const kTypeWordsText;  // type_words.txt, generated into the build

namespace {

// Gives one piece more than there are separators, so empty columns keep their place: "A,,B" gives
// "A", "", "B", and an empty s gives one empty piece.
std::vector<std::string_view> SplitBy(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t b = 0;
  while (true) {
    size_t e = s.find(sep, b);
    out.push_back(s.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
    if (e == std::string_view::npos) return out;
    b = e + 1;
  }
}

bool Flag(std::string_view v, int line) {
  if (v == "1") return true;
  if (v == "-") return false;
  throw std::logic_error("type words, line " + std::to_string(line) + ": a flag is 1 or -");
}

}  // namespace

std::vector<TypeWordRow> ParseTypeWordTable(std::string_view text) {
  std::vector<TypeWordRow> rows;
  bool header = false;
  int line_no = 0;
  for (std::string_view line : SplitBy(text, '\n')) {
    ++line_no;
    // With CR LF line ends the CR would stay on the last column, and the header comparison would
    // fail.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string_view> f = SplitBy(line, '\t');
    if (!header) {
      if (f !=
          std::vector<std::string_view>{"form", "types", "import", "correct", "genitive", "match"})
        throw std::logic_error(
            "type words: the header is not form types import correct "
            "genitive match");
      header = true;
      continue;
    }
    if (f.size() != 6 || f[0].empty() || f[1].empty())
      throw std::logic_error("type words, line " + std::to_string(line_no) +
                             ": six columns, form and types not empty");
    TypeWordRow row;
    row.form = std::string(f[0]);
    for (std::string_view t : SplitBy(f[1], ',')) row.types.emplace_back(t);
    row.import = Flag(f[2], line_no);
    if (f[3] == "all")
      row.correct = TypeWordRow::Correct::kAll;
    else if (f[3] == "free")
      row.correct = TypeWordRow::Correct::kFreeOnly;
    else if (f[3] != "-")
      throw std::logic_error("type words, line " + std::to_string(line_no) +
                             ": correct is all, free or -");
    row.genitive = Flag(f[4], line_no);
    row.match = Flag(f[5], line_no);
    rows.push_back(std::move(row));
  }
  if (!header) throw std::logic_error("type words: no header");
  return rows;
}

const std::vector<TypeWordRow>& TypeWordTable() {
  // If the parse throws, the static stays uninitialized and the next call parses again.
  static const std::vector<TypeWordRow> rows = ParseTypeWordTable(kTypeWordsText);
  return rows;
}

// The first genitive row with this form wins. The view points into the static table, so it stays
// valid after the call.
std::string_view GenitiveTypeOf(std::string_view w) {
  for (const TypeWordRow& row : TypeWordTable())
    if (row.genitive && row.form == w) return row.types.front();
  return {};
}

}  // namespace norvik::classifier
