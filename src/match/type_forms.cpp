/*
 * Builds the word tables of the match engine on first use and answers lookups against them. The
 * type forms are filtered from the classifier's table, the region names are parsed from text built
 * into the program, and the noise words are a literal list. Each table is a function-local static,
 * so it is built once and only read afterwards. Region and noise words are compared byte for byte,
 * so a caller must pass a word exactly as the table spells it.
 */
#include "match/type_forms.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>
#include <string>
#include <utility>

#include "classifier/type_word_table.h"

namespace norvik::match {

const std::vector<ExtraTypeForm>& ExtraTypeForms() {
  static const std::vector<ExtraTypeForm> forms = [] {
    std::vector<ExtraTypeForm> v;
    for (const classifier::TypeWordRow& row : classifier::TypeWordTable()) {
      if (!row.match) continue;
      // The views borrow the classifier table's text, which must outlive this list.
      ExtraTypeForm f{row.form, {}};
      for (const std::string& socr : row.types) f.socr.push_back(socr);
      v.push_back(std::move(f));
    }
    return v;
  }();
  return forms;
}

extern const char* const kRegionNamesText;  // region_names.txt, generated into the build

namespace {

// The rows of region_names.txt: written form and region code. A malformed table is a fault
// of the build: std::logic_error naming the line at the first call.
std::vector<std::pair<std::string, int>> ReadRegionNames() {
  std::vector<std::pair<std::string, int>> rows;
  std::string_view text = kRegionNamesText;
  bool header = false;
  int line_no = 0;
  while (!text.empty()) {
    size_t e = text.find('\n');
    std::string_view line = text.substr(0, e);
    text = e == std::string_view::npos ? std::string_view() : text.substr(e + 1);
    ++line_no;
    // Stripped before the blank test, so an empty CRLF line is skipped too.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    if (!header) {
      if (line != "written\tregion")
        throw std::logic_error("region names: the header is not written region");
      header = true;
      continue;
    }
    // Without a tab the code is empty and fails the size check below.
    const std::string_view code = tab == std::string_view::npos ? "" : line.substr(tab + 1);
    if (tab == 0 || code.size() != 2 || !std::isdigit(uint8_t(code[0])) ||
        !std::isdigit(uint8_t(code[1])))
      throw std::logic_error("region names, line " + std::to_string(line_no) +
                             ": a word and a two-digit region code");
    rows.emplace_back(std::string(line.substr(0, tab)), (code[0] - '0') * 10 + (code[1] - '0'));
  }
  if (!header) throw std::logic_error("region names: no header");
  return rows;
}

}  // namespace

// Scans every row, as one word may have two: codes 20 then 21 give {20, 21}, and a third would be
// dropped.
std::pair<int, int> RegionsOfName(std::string_view w) {
  static const std::vector<std::pair<std::string, int>> rows = ReadRegionNames();
  std::pair<int, int> found{0, 0};
  for (const auto& [written, region] : rows) {
    if (written != w) continue;
    if (found.first == 0)
      found.first = region;
    else if (found.second == 0)
      found.second = region;
  }
  return found;
}

bool IsNoiseWord(std::string_view w) {
  static const std::array<std::string_view, 14> words = {
      "РОССИЯ", "РФ",     "РОССИЙСКАЯ", "ФЕДЕРАЦИЯ", "ИНДЕКС", "В",   "НА",
      "БЫВШ",   "БЫВШИЙ", "БЫВШАЯ",     "БЫВ",       "RUSSIA", "ТЕЛ", "АДРЕС"};
  return std::find(words.begin(), words.end(), w) != words.end();
}

}  // namespace norvik::match
