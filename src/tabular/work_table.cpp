/*
 * Carries a sheet into a DBF table and brings a run's changes back. No list of changes is kept:
 * reading back computes again, with Stored, what writing put into each cell and takes the table's
 * value only where it differs. Writing and reading must therefore go through the same Stored with
 * the same field widths. Rows and records are paired by position, so the run must keep the records
 * in their order.
 */
#include "tabular/work_table.h"

#include <algorithm>
#include <set>

#include "dbf/dbf_table.h"
#include "text/utf8_cp1251.h"

namespace norvik::tabular {

namespace {

// Tests ASCII ranges, so the UTF-8 bytes of a Cyrillic name fail and the column gets a COL name.
bool IsFieldName(const std::string& s) {
  if (s.empty() || s.size() > 10) return false;
  auto latin = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!latin(s[0])) return false;
  return std::all_of(s.begin(), s.end(),
                     [&](char c) { return latin(c) || (c >= '0' && c <= '9') || c == '_'; });
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// What the table holds for a cell as written: cp1251, cut to the field, trailing blanks and
// NUL bytes off (the table layer trims both when reading).
std::string Stored(const std::string& utf8, int width) {
  std::string s = Utf8ToCp1251Lossy(utf8);
  // The cut comes after conversion because the width counts cp1251 bytes, one to a character.
  // Trimming comes last because a cut can leave a blank at the end: "Дом 5" at width 4 becomes
  // "Дом " and then "Дом".
  if (s.size() > std::size_t(width)) s.resize(width);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

const std::string& CellText(const Row& r, std::size_t i) {
  // Static, so the reference returned for a missing cell stays valid.
  static const std::string empty;
  return i < r.size() ? r[i].text : empty;
}

bool IsInteger(const std::string& s) {
  std::size_t i = s[0] == '-' ? 1 : 0;
  // A lone "-" is refused. The limit is 15 digits, which a double still holds exactly.
  if (i >= s.size() || s.size() - i > 15) return false;
  return std::all_of(s.begin() + i, s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<std::string> WorkFieldNames(const std::vector<std::string>& header) {
  std::vector<std::string> names;
  std::set<std::string> used;
  for (std::size_t i = 0; i < header.size(); ++i) {
    // Names enter used in upper case, so "Name" and "NAME" collide and the second becomes "COL2".
    std::string n = Upper(header[i]);
    if (!IsFieldName(n) || used.count(n)) {
      n = "COL" + std::to_string(i + 1);
      // A column may itself be called like a fallback: the header "COL2", "a b" gives "COL2" and
      // then "COL2_2".
      for (int k = 2; used.count(n); ++k)
        n = "COL" + std::to_string(i + 1) + "_" + std::to_string(k);
    }
    used.insert(n);
    names.push_back(n);
  }
  return names;
}

void WriteWorkTable(const std::string& path, const Sheet& sheet,
                    const std::vector<std::string>& names, const std::vector<int>& min_widths) {
  // names must have at least this many entries; min_widths may be shorter.
  const std::size_t n = sheet.header.size();
  std::vector<dbf::FieldDef> defs(n);
  for (std::size_t i = 0; i < n; ++i) {
    defs[i].name = names[i];
    defs[i].type = dbf::FieldType::kChar;
    defs[i].length = std::max(1, i < min_widths.size() ? min_widths[i] : 0);
  }
  for (const Row& r : sheet.rows)
    for (std::size_t i = 0; i < n && i < r.size(); ++i)
      if (!r[i].text.empty())
        defs[i].length = std::max<int>(defs[i].length, int(Utf8ToCp1251Lossy(r[i].text).size()));
  // Capped before Create, and Stored below cuts to the same capped length.
  for (dbf::FieldDef& d : defs) d.length = std::min(d.length, kMaxFieldWidth);
  dbf::Table t;
  t.Create(path, defs, dbf::CodePage::k1251, true);
  t.Close();
  t.Open(path, dbf::CodePage::k1251);
  for (const Row& r : sheet.rows) {
    // A blank row gets its record too; without it the rows after it would be paired with the wrong
    // records.
    t.Append();
    // Cells beyond the header have no field. They are not written here and ReadBackWorkTable
    // leaves them as they are.
    for (std::size_t i = 0; i < n && i < r.size(); ++i)
      if (!r[i].text.empty()) t.FieldAt(int(i)).SetString(Stored(r[i].text, defs[i].length));
    t.Post();
  }
  t.Close();
}

void ReadBackWorkTable(const std::string& path, Sheet& sheet,
                       const std::vector<bool>& integer_columns) {
  dbf::Table t;
  t.Open(path, dbf::CodePage::k1251, true);
  const std::size_t n = std::min<std::size_t>(sheet.header.size(), t.FieldCount());
  std::vector<int> widths(n);
  // Stored needs the width each value was cut to when written, or a long untouched value would
  // look changed.
  for (std::size_t i = 0; i < n; ++i) widths[i] = t.FieldAt(int(i)).Def().length;
  std::size_t row = 0;
  std::string value;
  for (t.First(); !t.Eof(); t.Next(), ++row) {
    if (row >= sheet.rows.size()) break;
    Row& r = sheet.rows[row];
    if (r.size() < sheet.header.size()) r.resize(sheet.header.size());  // added columns
    for (std::size_t i = 0; i < n; ++i) {
      t.FieldAt(int(i)).ReadString(value);
      const std::string& old = CellText(r, i);
      // "₽ 5" was written as "? 5"; if the table still says "? 5", the sheet keeps its "₽ 5".
      if (value == Stored(old, widths[i])) continue;
      r[i].text = Cp1251ToUtf8(value);
      // Set anew for every changed cell, so a number cell that takes other text becomes a string.
      r[i].number =
          i < integer_columns.size() && integer_columns[i] && !value.empty() && IsInteger(value);
    }
  }
  if (row != sheet.rows.size())
    throw Error(path,
                "в рабочей таблице уже не " + std::to_string(sheet.rows.size()) + " строк списка");
}

}  // namespace norvik::tabular
