// "DBF to Text": the whole table into a fixed-width text file, and in the report memo an
// SQL table definition of the file's columns.
#pragma once
#include <string>
#include <vector>

#include "batch/run_frame.h"
#include "dbf/dbf_table.h"

namespace norvik {
class Session;
}

namespace norvik::batch {

// Fields from this position on (1-based) are left aligned at their display width and not
// listed in the table definition.
inline constexpr int kScriptedFields = 128;

struct ExportColumn {
  int width = 0;
  bool left_aligned = true;
};

// The column of the field at 1-based position: by its kind and width, the wider of its
// declared length and display width, so that every value is written whole (strings of
// 1 or 2 characters at least 4 wide, integers at least 10 and right aligned, floating
// point at least 16 and right aligned, other kinds right aligned at the display width).
ExportColumn ExportColumnOf(const dbf::FieldDef& def, int position);

// REPORT.TXT in the executable's folder.
std::string DefaultReportPath();

// Confirms "Вывести данные в файл?", empties the report memo and reopens the table
// (settings.fedtDBF), then writes out_path (empty: DefaultReportPath()) in cp1251 with
// CR LF line ends: a header line of the field names, then one line per record, each
// value fitted to its column and followed by a blank. The memo receives "Table P to
// Text" and the CREATE TABLE text of the columns. The stop request is not honoured; the
// table stays open at its end. End message "OK".
//
// When the file cannot be created (the memo then holds only its first line) or a write
// fails, the run ends with std::runtime_error naming the file (no "OK"); the file is
// closed first, keeping what was written. Also throws dbf::Error for the table.
RunOutcome RunDBF2Txt(Session& s, const std::string& out_path = {});

}  // namespace norvik::batch
