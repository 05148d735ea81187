// The working DBF copy of a list: a table run works on DBF tables, so a CSV or workbook
// list is written into a new table (one character field per column, code page 1251), the
// run works on it, and the list is read back from it. Cells the run did not change keep
// their text exactly as read (characters cp1251 lacks included); a changed cell takes the
// table's value.
#pragma once
#include <string>
#include <vector>

#include "tabular/sheet.h"

namespace norvik::tabular {

// The widest character field.
inline constexpr int kMaxFieldWidth = 254;

// A field name of the working table for every header column: the column's own name when
// it is a DBF field name (1 to 10 Latin letters, digits or "_", starting with a letter)
// not used by an earlier column (names compare case-insensitively), else "COL" and the
// column's 1-based position (made unique the same way). Upper case.
std::vector<std::string> WorkFieldNames(const std::vector<std::string>& header);

// Creates the table at path (code page 1251; an existing file is replaced) with the
// fields names (one per header column), each as wide as its column's longest value in
// cp1251, at least min_widths[i] (when given) and at least 1, at most kMaxFieldWidth
// (longer values are cut in the table), and one record a row. Throws dbf::Error.
void WriteWorkTable(const std::string& path, const Sheet& sheet,
                    const std::vector<std::string>& names, const std::vector<int>& min_widths);

// Reads the table at path back into sheet (the table written by WriteWorkTable from it,
// then changed by a run): a cell whose table value differs from what was written takes
// the table's value (as UTF-8; a number cell when its column is marked in
// integer_columns and the value is an integer, else a string). Rows shorter than the
// header are filled up with empty cells. Throws dbf::Error, and
// Error when the table's record count no longer matches the sheet.
void ReadBackWorkTable(const std::string& path, Sheet& sheet,
                       const std::vector<bool>& integer_columns);

}  // namespace norvik::tabular
