// CSV address lists: a header row, then one record a line. Parsing (quotes, doubled quotes,
// delimiters and line breaks inside quoted fields) is libcsv's; this file adds what it
// leaves to its caller: finding the encoding and the delimiter, and writing a field in
// quotes only when it needs them.
//
// Reading keeps every field byte for byte (no blanks are trimmed); a file that is not
// valid CSV (a stray quote inside a quoted field, an unterminated quote) is refused with
// its line, never read in part. Empty lines are skipped, before the header too: the header
// is the first line that is not empty, and its delimiters are counted.
#pragma once
#include <optional>
#include <string>

#include "tabular/sheet.h"

namespace norvik::tabular {

enum class TextEncoding { kUtf8, kUtf8Bom, kCp1251 };

// How a CSV file is spelled; reading finds it, writing follows it.
struct CsvFormat {
  char delimiter = ',';
  TextEncoding encoding = TextEncoding::kUtf8;
  std::string line_end = "\r\n";
};

// What the operator gave; what is not given is found in the file.
struct CsvOptions {
  std::optional<char> delimiter;
  std::optional<TextEncoding> encoding;
};

// The encoding of a file's bytes: a UTF-8 byte order mark, else UTF-8 when the bytes are
// valid UTF-8, else cp1251.
TextEncoding DetectEncoding(const std::string& bytes);

// The delimiter of a file's header line (outside quotes): the most frequent of ";", ",",
// TAB and "|". A header with none of them is a list of one column: the first of ",", ";",
// TAB and "|" that the text holds nowhere outside quotes, else ",".
char DetectDelimiter(const std::string& header_line, const std::string& text);

// Parses an encoding name: "utf-8", "utf-8-bom", "cp1251" (also "windows-1251");
// nullopt for "auto"; throws Error for anything else.
std::optional<TextEncoding> ParseEncoding(const std::string& name);

// Reads path; *found (when given) receives the format used. Throws Error naming the file
// (and the line for malformed CSV).
Sheet ReadCsv(const std::string& path, const CsvOptions& options, CsvFormat* found = nullptr);

// Writes the sheet (header first) in format f. A field is quoted when it holds the
// delimiter, a quote, a line break or starts or ends with a blank, and a row of one empty
// cell is written as "" (an empty line is no row when read). Characters that code
// page 1251 lacks are written as "?" in a cp1251 file. Throws Error when writing fails.
void WriteCsv(const std::string& path, const Sheet& sheet, const CsvFormat& f);

}  // namespace norvik::tabular
