#include "batch/open_table.h"

#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "session/session.h"
#include "text/utf8_cp1251.h"

namespace norvik::batch {

void CapDisplayWidths(dbf::Table& t) {
  for (dbf::FieldDef& d : t.Fields())
    if (d.display_width > kMaxDisplayWidth) d.display_width = kMaxDisplayWidth;
}

void OpenDbf(Session& s, OpenFor what) {
  s.tblDBF.Close();
  // The name is page text (cp1251), the file system spells it in UTF-8.
  const std::string path = Cp1251ToUtf8(s.file.fedtDBF);
  dbf::OpenOptions o;
  o.read_only = what == OpenFor::kReading;
  o.code_page = s.file.DefaultCodePage();
  o.code_page_named = s.file.CodePageNamed();
  // The grid reads a file it may not write.
  if (what == OpenFor::kBrowsing && ::access(path.c_str(), W_OK) != 0 && errno != ENOENT)
    o.read_only = true;
  // The operator's messages in cp1251, naming the table as the page does.
  try {
    try {
      s.tblDBF.Open(path, o);
    } catch (const dbf::TableBusy&) {
      // The grid may still show a table that other programs only read.
      if (what != OpenFor::kBrowsing || o.read_only) throw;
      o.read_only = true;
      s.tblDBF.Open(path, o);
    }
  } catch (const dbf::TableBusy&) {
    throw dbf::TableBusy(s.file.fedtDBF + ": таблица занята другой программой");
  } catch (const dbf::CodePageMismatch& e) {
    auto number = [](dbf::CodePage cp) { return cp == dbf::CodePage::k1251 ? 1251 : 866; };
    throw dbf::CodePageMismatch(
        fmt::format("{}: кодовая страница таблицы {} (байт языка 0x{:02X}), а задана {}: "
                    "таблица не открыта",
                    s.file.fedtDBF, number(e.table), e.byte, number(e.named)),
        e.table, e.named, e.byte);
  }
  CapDisplayWidths(s.tblDBF);
  s.Op().TableOpened(s.tblDBF.RecordCount(), s.tblDBF.FieldNames());
}

void AssignPartFieldsAfter(FileSettings& f, const std::vector<std::string>& names, int selected) {
  std::string* parts[] = {&f.edtFDIST, &f.edtFTOWN, &f.edtFPNKT, &f.edtFSTRT,
                          &f.edtFHOUS, &f.edtFCORP, &f.edtFFLAT};
  for (int j = 1; j <= 7; ++j) {
    long k = long(selected) + j;
    if (k >= 0 && k < long(names.size())) *parts[j - 1] = names[size_t(k)];
  }
}

}  // namespace norvik::batch
