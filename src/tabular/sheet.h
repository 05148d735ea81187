// One sheet of an address list: a header row of column names and the rows under it, as
// read from a CSV file or an .xlsx workbook. Texts are UTF-8 whatever the file's encoding.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

namespace norvik::tabular {

// A failure reading or writing a list file; the message (cp1251, like every message of the
// program) names the file.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& what) : std::runtime_error(what) {}
  // "path: what", the path (UTF-8) in cp1251 with the characters cp1251 lacks as "?".
  Error(const std::string& path, const std::string& what);
};

struct Cell {
  std::string text;  // UTF-8
  bool number = false;  // a workbook cell holding a number (its text is the number)
};

using Row = std::vector<Cell>;

struct Sheet {
  std::string name;  // the workbook sheet's name; empty for CSV
  std::vector<std::string> header;  // column names, UTF-8
  std::vector<Row> rows;  // a row may be shorter or longer than the header
};

// The file formats of a table run, by the file name's extension (case-insensitive):
// ".csv" and ".txt" CSV, ".xlsx" a workbook, anything else a DBF table.
enum class FileFormat { kDbf, kCsv, kXlsx };
FileFormat FormatOfPath(const std::string& path);

// The default name of a run's result file: path with ".norvik" before its extension
// ("list.csv" -> "list.norvik.csv"; without an extension, ".norvik" at the end).
std::string DefaultOutPath(const std::string& path);

}  // namespace norvik::tabular
