#include <xlsxwriter.h>

#include <algorithm>
#include <cstdlib>

#include "tabular/xlsx_file.h"

namespace norvik::tabular {

namespace {

void Check(lxw_error e, const std::string& path) {
  if (e != LXW_NO_ERROR)
    throw Error(path, std::string("книга не записывается: ") + lxw_strerror(e));
}

// Excel's limit on a cell's text (taken in bytes: never more characters than that).
constexpr std::size_t kMaxCellChars = 32767;

}  // namespace

void WriteXlsx(const std::string& path, const Sheet& sheet) {
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;  // rows are written in order and flushed as they go
  lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
  if (!wb) throw Error(path, "книга не создается");
  const std::string name = sheet.name.empty() ? "Sheet1" : sheet.name;
  lxw_worksheet* ws = workbook_add_worksheet(wb, name.c_str());
  if (!ws) ws = workbook_add_worksheet(wb, nullptr);  // a name Excel would refuse
  try {
    if (!ws) throw Error(path, "лист не добавляется");
    auto put = [&](lxw_row_t r, lxw_col_t c, const Cell& cell) {
      if (cell.text.empty()) return;
      if (cell.number) {
        char* end = nullptr;
        const double v = std::strtod(cell.text.c_str(), &end);
        if (end && *end == '\0') return Check(worksheet_write_number(ws, r, c, v, nullptr), path);
      }
      // Cut at Excel's limit, never inside a character.
      std::size_t n = std::min(cell.text.size(), kMaxCellChars);
      while (n < cell.text.size() && n > 0 &&
             (static_cast<unsigned char>(cell.text[n]) & 0xC0) == 0x80)
        --n;
      const std::string text = cell.text.substr(0, n);
      Check(worksheet_write_string(ws, r, c, text.c_str(), nullptr), path);
    };
    for (std::size_t c = 0; c < sheet.header.size(); ++c)
      put(0, lxw_col_t(c), Cell{sheet.header[c], false});
    for (std::size_t r = 0; r < sheet.rows.size(); ++r)
      for (std::size_t c = 0; c < sheet.rows[r].size(); ++c)
        put(lxw_row_t(r + 1), lxw_col_t(c), sheet.rows[r][c]);
  } catch (...) {
    workbook_close(wb);
    throw;
  }
  Check(workbook_close(wb), path);
}

}  // namespace norvik::tabular
