// The CSV reader on any file, its encoding and delimiter found in it: reading either fails
// with an error of the list layer or gives a sheet that is written back in the format
// found and read again cell for cell (in a cp1251 file, up to the characters cp1251 lacks),
// and that comes back unchanged from the working table of a run.
#include <cstddef>
#include <cstdint>
#include <string>

#include "list_checks.h"
#include "tabular/csv_file.h"
#include "text/utf8_cp1251.h"

namespace {

using namespace norvik;

// A text as the file of encoding e holds it.
std::string AsWritten(const std::string& utf8, tabular::TextEncoding e) {
  return e == tabular::TextEncoding::kCp1251 ? Utf8ToCp1251Lossy(utf8) : utf8;
}

void CheckWrittenBack(const tabular::Sheet& sheet, const tabular::CsvFormat& f) {
  const std::string path = fuzz::ScratchPath("-back.csv");
  tabular::WriteCsv(path, sheet, f);
  tabular::CsvOptions given;
  given.delimiter = f.delimiter;
  given.encoding = f.encoding;
  tabular::Sheet back;
  try {
    back = tabular::ReadCsv(path, given);
  } catch (const tabular::Error& e) { fuzz::Broken(e.what(), 0, 0, "", ""); }
  auto same = [&](const std::string& was, const std::string& is, std::size_t row, std::size_t col) {
    if (AsWritten(was, f.encoding) != AsWritten(is, f.encoding))
      fuzz::Broken("written back", row, col, was, is);
  };
  if (back.header.size() != sheet.header.size())
    fuzz::Broken("written back: header length", 0, back.header.size(), "", "");
  for (std::size_t c = 0; c < sheet.header.size(); ++c) same(sheet.header[c], back.header[c], 0, c);
  if (back.rows.size() != sheet.rows.size())
    fuzz::Broken("written back: row count", back.rows.size(), 0, "", "");
  for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
    if (back.rows[r].size() != sheet.rows[r].size())
      fuzz::Broken("written back: row length", r + 1, back.rows[r].size(), "", "");
    for (std::size_t c = 0; c < sheet.rows[r].size(); ++c)
      same(sheet.rows[r][c].text, back.rows[r][c].text, r + 1, c);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz::ScratchPath(".csv");
  fuzz::WriteBytes(path, data, size);
  tabular::CsvFormat found;
  tabular::Sheet sheet;
  try {
    sheet = tabular::ReadCsv(path, {}, &found);
  } catch (const tabular::Error&) { return 0; }
  CheckWrittenBack(sheet, found);
  fuzz::CheckWorkTable(sheet);
  return 0;
}
