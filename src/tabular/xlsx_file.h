// .xlsx workbooks: one sheet read as a header row and the rows under it, and a sheet
// written as a new workbook. Reading unpacks the workbook with libzip and parses its XML
// parts with pugixml (the workbook, its relations, the shared strings and the sheet);
// writing is libxlsxwriter's. No library of the system reads a workbook's cells, so the
// little that maps the parts to a sheet (cell references, string kinds) is ours.
//
// Cells are read as their text: shared, inline and formula strings as they are, numbers
// as the number's text as stored, except numbers with a date or time format, which are
// read as the text the sheet shows for them ("02.03.2026"; xlsx_number_format.h);
// booleans as "TRUE"/"FALSE"; a formula's cached value is taken. Other formats, formulas,
// other sheets and column widths are not carried over.
#pragma once
#include <string>

#include "tabular/sheet.h"

namespace norvik::tabular {

// Reads the sheet named sheet_name, or the first sheet when it is empty. The first row
// that has a cell is the header; rows are placed by their row numbers (a row missing in
// between is an empty row). Throws Error naming the file (not a workbook, no such sheet,
// a damaged part, a row or column beyond a sheet's 1048576 rows and 16384 columns). A part
// is read for the bytes it holds, whatever size the archive states for it.
Sheet ReadXlsx(const std::string& path, const std::string& sheet_name = {});

// Writes the sheet as a new workbook with one sheet (named sheet.name, "Sheet1" when
// empty): the header as the first row, then the rows; number cells as numbers, every other
// cell as a string. Throws Error when writing fails.
void WriteXlsx(const std::string& path, const Sheet& sheet);

}  // namespace norvik::tabular
