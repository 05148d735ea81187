#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <system_error>

#include "tabular/xlsx_file.h"
#include "tabular/xlsx_number_format.h"
#include "text/utf8_cp1251.h"

namespace norvik::tabular {

namespace {

using Archive = std::unique_ptr<zip_t, void (*)(zip_t*)>;

void Discard(zip_t* z) { zip_discard(z); }

// What a part may inflate to: kMaxInflation times the workbook file's size (at least
// kMinPartBytes), never more than kMaxPartBytes. Sheets written by office programs inflate
// some 5 to 20 times; a part that inflates far beyond is damaged or built to exhaust the
// memory of whoever reads it.
constexpr std::uint64_t kMaxInflation = 64;
constexpr std::uint64_t kMinPartBytes = std::uint64_t(16) << 20;
constexpr std::uint64_t kMaxPartBytes = std::uint64_t(512) << 20;

std::uint64_t PartLimit(std::uint64_t file_bytes) {
  return std::min(kMaxPartBytes, std::max(kMinPartBytes, kMaxInflation * file_bytes));
}

// Reads the part called name into out: kMissing when the workbook has no such part,
// kDamaged when it cannot be read whole, kTooLarge when it inflates beyond limit bytes.
// The buffer grows with what is actually read, never to the size the archive states (a
// damaged one may state gigabytes), and never beyond limit and one chunk.
enum class PartRead { kRead, kMissing, kDamaged, kTooLarge };

PartRead ReadPart(zip_t* z, const std::string& name, std::uint64_t limit, std::string& out) {
  zip_stat_t st;
  if (zip_stat(z, name.c_str(), 0, &st) != 0) return PartRead::kMissing;
  if ((st.valid & ZIP_STAT_SIZE) && st.size > limit) return PartRead::kTooLarge;
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> f(zip_fopen(z, name.c_str(), 0), zip_fclose);
  if (!f) return PartRead::kDamaged;
  constexpr std::size_t kChunk = 1 << 16;
  out.clear();
  // One allocation for the whole part: growing by doubling would take twice the room.
  out.reserve(std::size_t(std::min<zip_uint64_t>(st.size, limit)) + kChunk);
  for (;;) {
    const std::size_t have = out.size();
    if (have > limit) return PartRead::kTooLarge;
    out.resize(have + kChunk);
    const zip_int64_t n = zip_fread(f.get(), out.data() + have, kChunk);
    if (n < 0) return PartRead::kDamaged;
    out.resize(have + std::size_t(n));
    if (n == 0) break;
  }
  return out.size() == st.size ? PartRead::kRead : PartRead::kDamaged;
}

// The message of a workbook that inflates or spreads beyond its real content.
Error TooLarge(const std::string& path, const std::string& what) {
  return Error(path, "книга повреждена или слишком велика (" + what + ")");
}

pugi::xml_document ParsePart(zip_t* z, const std::string& path, const std::string& name,
                             std::uint64_t limit, bool required) {
  pugi::xml_document doc;
  std::string bytes;
  switch (ReadPart(z, name, limit, bytes)) {
    case PartRead::kRead: break;
    case PartRead::kMissing:
      if (required) throw Error(path, "не книга Excel (нет части " + name + ")");
      return doc;
    case PartRead::kDamaged: throw Error(path, "поврежденная часть книги " + name);
    case PartRead::kTooLarge:
      throw TooLarge(path, "часть " + name + " распаковывается больше чем в " +
                               std::to_string(limit >> 20) + " МБ");
  }
  if (!doc.load_buffer(bytes.data(), bytes.size()))
    throw Error(path, "поврежденная часть книги " + name);
  return doc;
}

// The text of a string item: its <t>, or the <t> of each of its runs.
std::string ItemText(pugi::xml_node si) {
  if (pugi::xml_node t = si.child("t")) return t.text().get();
  std::string s;
  for (pugi::xml_node r : si.children("r")) s += r.child("t").text().get();
  return s;
}

// The most rows and columns a sheet has (a workbook's own limits, 1048576 and XFD).
constexpr long kMaxRows = 1L << 20;
constexpr long kMaxCols = 1L << 14;

// "BC12" -> column 54 (0-based 54), row 11 (0-based); false when malformed or beyond the
// sheet's limits.
bool ParseRef(const char* ref, long& col, long& row) {
  col = 0;
  const char* p = ref;
  // "BC" gives 2, then 2 * 26 + 3 = 55, and 54 once the 1-based count is lowered below. Testing
  // the limit at each letter keeps a long run of letters from overflowing.
  while (*p >= 'A' && *p <= 'Z')
    if ((col = col * 26 + (*p++ - 'A' + 1)) > kMaxCols) return false;
  if (p == ref || *p < '1' || *p > '9') return false;
  row = 0;
  while (*p >= '0' && *p <= '9')
    if ((row = row * 10 + (*p++ - '0')) > kMaxRows) return false;
  if (*p) return false;
  --col;
  --row;
  return true;
}

// Cells allocated in the rows (empty ones before a row's last cell included) may be at
// most kCellSlack plus kCellSpread times the cells that hold a text.
constexpr std::uint64_t kCellSlack = std::uint64_t(1) << 20;
constexpr std::uint64_t kCellSpread = 64;

// The path of a relation's target inside the archive.
std::string PartPath(std::string target) {
  // Archive names carry no leading slash; other targets are taken as relative to xl/, so
  // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml".
  if (!target.empty() && target.front() == '/') return target.substr(1);
  return "xl/" + target;
}

}  // namespace

Sheet ReadXlsx(const std::string& path, const std::string& sheet_name) {
  int err = 0;
  Archive z(zip_open(path.c_str(), ZIP_RDONLY, &err), Discard);
  if (!z) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::string what = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw Error(path, "не книга Excel: " + what);
  }
  std::error_code ec;
  const std::uint64_t file_bytes = std::filesystem::file_size(path, ec);
  const std::uint64_t limit = PartLimit(ec ? 0 : file_bytes);
  pugi::xml_document wb = ParsePart(z.get(), path, "xl/workbook.xml", limit, true);
  pugi::xml_node chosen;
  for (pugi::xml_node sh : wb.child("workbook").child("sheets").children("sheet")) {
    if (sheet_name.empty() || sheet_name == sh.attribute("name").value()) {
      chosen = sh;
      break;
    }
  }
  if (!chosen)
    throw Error(path, sheet_name.empty() ? "в книге нет ни одного листа"
                                         : "в книге нет листа " + Utf8ToCp1251Lossy(sheet_name));
  const std::string rid = chosen.attribute("r:id").value();
  pugi::xml_document rels = ParsePart(z.get(), path, "xl/_rels/workbook.xml.rels", limit, true);
  std::string target;
  for (pugi::xml_node r : rels.child("Relationships").children("Relationship"))
    if (rid == r.attribute("Id").value()) target = r.attribute("Target").value();
  if (target.empty()) throw Error(path, "книга повреждена (у листа нет части)");

  // The number formats of the cell styles: a date or time format's code by style index
  // (empty for the others), so that a date comes back as the text the sheet showed.
  const bool date1904 = [&] {
    const std::string v = wb.child("workbook").child("workbookPr").attribute("date1904").value();
    return v == "1" || v == "true";
  }();
  std::vector<std::string> date_codes;
  {
    pugi::xml_document styles = ParsePart(z.get(), path, "xl/styles.xml", limit, false);
    const pugi::xml_node ss = styles.child("styleSheet");
    std::map<int, std::string> custom;
    for (pugi::xml_node f : ss.child("numFmts").children("numFmt"))
      custom[f.attribute("numFmtId").as_int(-1)] = f.attribute("formatCode").value();
    for (pugi::xml_node xf : ss.child("cellXfs").children("xf")) {
      const int id = xf.attribute("numFmtId").as_int(0);
      std::string code = custom.count(id) ? custom[id] : DateFormatCode(id);
      date_codes.push_back(IsDateFormat(code) ? code : std::string());
    }
  }

  std::vector<std::string> shared;
  pugi::xml_document sst = ParsePart(z.get(), path, "xl/sharedStrings.xml", limit, false);
  for (pugi::xml_node si : sst.child("sst").children("si")) shared.push_back(ItemText(si));

  pugi::xml_document ws = ParsePart(z.get(), path, PartPath(target), limit, true);
  Sheet sheet;
  sheet.name = chosen.attribute("name").value();
  std::vector<Row> rows;  // by row number
  std::uint64_t cells = 0, spread = 0;  // cells with a text; cells allocated in the rows
  for (pugi::xml_node r : ws.child("worksheet").child("sheetData").children("row")) {
    long next_col = 0;
    long row_no = long(rows.size());
    if (pugi::xml_attribute a = r.attribute("r")) {
      const long long n = a.as_llong();
      if (n > kMaxRows)
        throw Error(path, "поврежденный номер строки " + Utf8ToCp1251Lossy(a.value()));
      if (n >= 1) row_no = long(n - 1);
    }
    if (row_no < long(rows.size()) - 1) row_no = long(rows.size());
    if (row_no >= long(rows.size())) rows.resize(row_no + 1);
    Row& row = rows[row_no];
    for (pugi::xml_node c : r.children("c")) {
      long col = next_col, ref_row = row_no;
      if (c.attribute("r") && !ParseRef(c.attribute("r").value(), col, ref_row))
        throw Error(path,
                    "поврежденная ссылка на ячейку " + Utf8ToCp1251Lossy(c.attribute("r").value()));
      next_col = col + 1;
      const std::string type = c.attribute("t").value();
      Cell cell;
      if (type == "s") {
        const long k = c.child("v").text().as_int(-1);
        if (k < 0 || k >= long(shared.size())) throw Error(path, "поврежденный номер общей строки");
        cell.text = shared[k];
      } else if (type == "inlineStr") {
        cell.text = ItemText(c.child("is"));
      } else if (type == "b") {
        cell.text = c.child("v").text().as_int() ? "TRUE" : "FALSE";
      } else {
        cell.text = c.child("v").text().get();
        cell.number = (type.empty() || type == "n") && !cell.text.empty();
        const int style = c.attribute("s").as_int(-1);
        if (cell.number && style >= 0 && style < int(date_codes.size()) &&
            !date_codes[style].empty()) {
          if (auto shown =
                  ShownDate(c.child("v").text().as_double(), date_codes[style], date1904)) {
            cell.text = std::move(*shown);
            cell.number = false;
          }
        }
      }
      if (cell.text.empty()) continue;
      ++cells;
      if (col >= long(row.size())) {
        // Cells are allocated up to the last one of each row: a few cells far to the
        // right in many rows would take gigabytes for nothing.
        spread += std::uint64_t(col + 1) - row.size();
        if (spread > kCellSlack + kCellSpread * cells)
          throw TooLarge(path, "ячейки разбросаны по " + std::to_string(spread) + " местам при " +
                                   std::to_string(cells) + " непустых");
        row.resize(col + 1);
      }
      row[col] = std::move(cell);
    }
  }
  // The header is the first row that has a cell; trailing empty rows are dropped.
  std::size_t first = 0;
  while (first < rows.size() && rows[first].empty()) ++first;
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  if (first < rows.size()) {
    for (Cell& c : rows[first]) sheet.header.push_back(std::move(c.text));
    for (std::size_t i = first + 1; i < rows.size(); ++i) sheet.rows.push_back(std::move(rows[i]));
  }
  return sheet;
}

}  // namespace norvik::tabular
