// The workbook reader on any file. Bytes that start like a zip archive ("PK") are the
// workbook file itself; any other bytes are the XML of a workbook's sheet (up to the first
// NUL byte) and of its shared strings (after it), packed here into a workbook around them,
// so that the sheet's cells are reached without the archive's checksums in the way.
// Reading either fails with an error of the list layer or gives a sheet that comes back
// unchanged from the working table of a run and is written as a new workbook.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "list_checks.h"
#include "tabular/xlsx_file.h"

namespace {

using namespace norvik;

const char kWorkbook[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"List\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
const char kRelations[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\"/>"
    "</Relationships>";

void Add(zip_t* z, const char* name, const void* data, std::size_t size) {
  zip_source_t* src = zip_source_buffer(z, data, size, 0);
  if (!src) return;
  const zip_int64_t i = zip_file_add(z, name, src, ZIP_FL_OVERWRITE);
  if (i < 0) {
    zip_source_free(src);
    return;
  }
  zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_STORE, 0);
}

// Writes a workbook of the fixed workbook part, its relations, the sheet and the shared
// strings to path.
void PackWorkbook(const std::string& path, const uint8_t* data, std::size_t size) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) std::abort();
  const auto* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const std::size_t sheet = nul ? std::size_t(nul - data) : size;
  Add(z, "xl/workbook.xml", kWorkbook, sizeof kWorkbook - 1);
  Add(z, "xl/_rels/workbook.xml.rels", kRelations, sizeof kRelations - 1);
  Add(z, "xl/worksheets/sheet1.xml", data, sheet);
  if (nul) Add(z, "xl/sharedStrings.xml", nul + 1, size - sheet - 1);
  if (zip_close(z) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz::ScratchPath(".xlsx");
  if (size >= 2 && data[0] == 'P' && data[1] == 'K')
    fuzz::WriteBytes(path, data, size);
  else
    PackWorkbook(path, data, size);
  tabular::Sheet sheet;
  try {
    sheet = tabular::ReadXlsx(path);
  } catch (const tabular::Error&) { return 0; }
  fuzz::CheckWorkTable(sheet);
  try {
    tabular::WriteXlsx(fuzz::ScratchPath("-back.xlsx"), sheet);
  } catch (const tabular::Error&) {}
  return 0;
}
