/*
 * Binds a command's list file options to a ListArgs that the parser fills, then turns the filled
 * ListArgs and a path into the options of a list run.
 */
#include "cli/list_args.h"

#include <stdexcept>

#include "cli/terminal_operator.h"

namespace norvik::cli {

// The options hold references to a's fields and write them during parsing, so a must outlive the
// parse of cmd.
void AddListOptions(CLI::App& cmd, ListArgs& a) {
  cmd.add_option("--out", a.out,
                 "Write the results to this file, in the source's format, and leave the source "
                 "as it is (default for CSV and .xlsx: the file with .norvik before its "
                 "extension; a DBF table without it is changed in place)");
  cmd.add_option("--sheet", a.sheet, "The workbook's sheet (default: the first)");
  cmd.add_option("--delimiter", a.delimiter,
                 "The CSV delimiter: one character or \"tab\" (default: found in the header)");
  cmd.add_option("--encoding", a.encoding,
                 "The CSV file's encoding: auto, utf-8, utf-8-bom or cp1251")
      ->capture_default_str();
}

batch::ListRunOptions ListRunOptionsOf(const std::string& path, const ListArgs& a) {
  batch::ListRunOptions o;
  o.source = path;
  o.out = a.out;
  o.sheet = a.sheet;
  // The size counts bytes: ";" passes, but a non-ASCII character takes at least two in UTF-8 and
  // is refused. An empty text leaves o.csv.delimiter at its default.
  if (a.delimiter == "tab" || a.delimiter == "\\t")
    o.csv.delimiter = '\t';
  else if (a.delimiter.size() == 1)
    o.csv.delimiter = a.delimiter[0];
  else if (!a.delimiter.empty())
    throw std::runtime_error("--delimiter: нужен один символ или \"tab\", а не " +
                             ToCp1251(a.delimiter));
  o.csv.encoding = tabular::ParseEncoding(a.encoding);
  return o;
}

}  // namespace norvik::cli
