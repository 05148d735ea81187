// What the list targets check on a sheet read from any bytes: the working DBF copy a table
// run works on gives the sheet back unchanged when nothing was written into it, and a
// broken promise stops the run with the cells that differ.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dbf/dbf_table.h"
#include "tabular/sheet.h"
#include "tabular/work_table.h"

namespace norvik::fuzz {

// A file name of this process for a scratch file ending in suffix.
inline std::string ScratchPath(const std::string& suffix) {
  return "/tmp/norvik-fuzz-" + std::to_string(getpid()) + suffix;
}

inline void WriteBytes(const std::string& path, const void* data, std::size_t size) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

[[noreturn]] inline void Broken(const char* what, std::size_t row, std::size_t col,
                                const std::string& was, const std::string& is) {
  std::fprintf(stderr, "%s: row %zu column %zu: \"%s\" became \"%s\"\n", what, row, col,
               was.c_str(), is.c_str());
  std::abort();
}

// Writes the sheet into a working table as a run on a list does (the header as wide as
// the widest row) and reads it back; every cell must come back as it was, the cells added
// to fill a short row empty. A table the layer refuses (too many or too wide columns) is
// the table layer's error, not a fault.
inline void CheckWorkTable(tabular::Sheet sheet) {
  std::size_t widest = sheet.header.size();
  for (const tabular::Row& r : sheet.rows) widest = std::max(widest, r.size());
  sheet.header.resize(widest);
  tabular::Sheet back = sheet;
  const std::string path = ScratchPath(".dbf");
  try {
    tabular::WriteWorkTable(path, sheet, tabular::WorkFieldNames(sheet.header), {});
    tabular::ReadBackWorkTable(path, back, std::vector<bool>(widest, false));
  } catch (const dbf::Error&) { return; }
  if (back.rows.size() != sheet.rows.size()) Broken("working table: row count", 0, 0, "", "");
  for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
    const tabular::Row& was = sheet.rows[r];
    const tabular::Row& is = back.rows[r];
    if (is.size() < was.size()) Broken("working table: row length", r, is.size(), "", "");
    for (std::size_t c = 0; c < is.size(); ++c) {
      const tabular::Cell empty;
      const tabular::Cell& w = c < was.size() ? was[c] : empty;
      if (w.text != is[c].text || w.number != is[c].number)
        Broken("working table", r, c, w.text, is[c].text);
    }
  }
}

}  // namespace norvik::fuzz
