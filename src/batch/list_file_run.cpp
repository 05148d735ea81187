#include "batch/list_file_run.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "batch/open_table.h"
#include "dbf/system_reason.h"
#include "session/operator.h"
#include "session/session.h"
#include "tabular/work_table.h"
#include "tabular/xlsx_file.h"
#include "text/text_routines.h"
#include "text/utf8_cp1251.h"

namespace fs = std::filesystem;

namespace norvik::batch {

namespace {

using tabular::FileFormat;

// The hidden folder beside the output holding the working copy; removed when it goes.
class WorkFolder {
 public:
  explicit WorkFolder(const fs::path& out) {
    fs::path dir = out.parent_path();
    if (dir.empty()) dir = ".";
    std::string templ = (dir / ".norvik-XXXXXX").string();
    if (!mkdtemp(templ.data()))
      throw tabular::Error(dir.string(),
                           "не удается создать рабочую папку: " + dbf::SystemReason(errno));
    path_ = templ;
  }
  ~WorkFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// The memo file beside a table (name.dbt or name.fpt, any letter case), if there is one.
std::optional<fs::path> MemoOf(const fs::path& table) {
  std::error_code ec;
  for (const char* ext : {".dbt", ".DBT", ".fpt", ".FPT", ".Dbt", ".Fpt"}) {
    fs::path m = table;
    m.replace_extension(ext);
    if (fs::is_regular_file(m, ec)) return m;
  }
  return std::nullopt;
}

// Upper case for comparing names: Latin and Cyrillic letters (cp1251).
std::string NameKey(const std::string& cp1251) {
  std::string s = UpperCyr(cp1251);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Restores the session's field roles and code page switch.
struct SettingsKept {
  Session& s;
  FileSettings kept;
  explicit SettingsKept(Session& ss) : s(ss), kept(ss.file) {}
  ~SettingsKept() {
    const std::string path = s.file.fedtDBF;
    s.file = kept;
    s.file.fedtDBF = path;
  }
};

// The operator of a run on a list: the run's questions name the working copy's fields
// ("COL2"); the operator reads the list's own column names ("Адрес клиента") instead.
class ColumnNamesOperator : public ForwardingOperator {
 public:
  ColumnNamesOperator(Session& s, std::vector<std::pair<std::string, std::string>> names)
      : ForwardingOperator(s.Op()), s_(s), names_(std::move(names)) {
    s_.ReplaceOperator(*this);
  }
  ~ColumnNamesOperator() override { s_.ReplaceOperator(Inner()); }
  ColumnNamesOperator(const ColumnNamesOperator&) = delete;
  ColumnNamesOperator& operator=(const ColumnNamesOperator&) = delete;

  bool Confirm(std::string_view q) override {
    std::string text(q);
    for (const auto& [work, column] : names_) {
      const std::string from = Quoted(work), to = Quoted(column);
      for (std::size_t at = text.find(from); at != std::string::npos;
           at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    }
    return Inner().Confirm(text);
  }

 private:
  Session& s_;
  std::vector<std::pair<std::string, std::string>> names_;
};

// Opens the working copy as the session's table, so that the run takes it as it is; its
// messages name the operator's file (source, UTF-8) and, for a list, its columns (UTF-8).
void OpenWorkTable(Session& s, const fs::path& table, const std::string& source,
                   const std::vector<std::string>* columns = nullptr) {
  s.tblDBF.Close();
  dbf::OpenOptions o;
  o.code_page = s.file.DefaultCodePage();
  o.code_page_named = s.file.CodePageNamed();
  s.tblDBF.Open(table.string(), o);
  std::vector<std::string> shown;
  if (columns)
    for (const std::string& c : *columns) shown.push_back(Utf8ToCp1251Lossy(c));
  s.tblDBF.ShowAs(Utf8ToCp1251Lossy(source), shown, columns != nullptr);
  CapDisplayWidths(s.tblDBF);
  s.Op().TableOpened(s.tblDBF.RecordCount(), s.tblDBF.FieldNames());
}

RunOutcome RunOnDbfCopy(Session& s, const TableRun& run, const fs::path& source,
                        const fs::path& out) {
  WorkFolder work(out);
  const fs::path table = work.Path() / "work.dbf";
  fs::copy_file(source, table);
  std::optional<fs::path> memo = MemoOf(source);
  fs::path work_memo;
  if (memo)
    fs::copy_file(*memo, work_memo = table.parent_path() / ("work" + memo->extension().string()));
  OpenWorkTable(s, table, source.string());
  RunOutcome r = run(s);
  s.tblDBF.Close();
  if (!r.confirmed) return r;
  if (memo) {
    fs::path out_memo = out;
    fs::rename(work_memo, out_memo.replace_extension(memo->extension()));
  }
  fs::rename(table, out);
  return r;
}

RunOutcome RunOnListCopy(Session& s, const TableRun& run, const std::vector<WrittenField>& writes,
                         const ListRunOptions& o, FileFormat format, const fs::path& out) {
  tabular::CsvFormat csv;
  tabular::Sheet sheet = format == FileFormat::kCsv ? tabular::ReadCsv(o.source, o.csv, &csv)
                                                    : tabular::ReadXlsx(o.source, o.sheet);
  // Cells beyond the header are kept as columns without a name, before the added ones.
  std::size_t widest = sheet.header.size();
  for (const tabular::Row& r : sheet.rows) widest = std::max(widest, r.size());
  sheet.header.resize(widest);
  // Columns by their names; the written ones the list lacks are added at its end.
  auto column_of = [&](const std::string& cp1251) -> int {
    const std::string key = NameKey(cp1251);
    for (std::size_t i = 0; i < sheet.header.size(); ++i)
      if (NameKey(Utf8ToCp1251Lossy(sheet.header[i])) == key) return int(i);
    return -1;
  };
  std::vector<int> widths(sheet.header.size(), 0);
  std::vector<bool> integers(sheet.header.size(), false);
  for (const WrittenField& w : writes) {
    int i = column_of(w.name);
    if (i < 0) {
      sheet.header.push_back(Cp1251ToUtf8(w.name));
      widths.push_back(0);
      integers.push_back(false);
      i = int(sheet.header.size()) - 1;
    }
    widths[i] = std::max(widths[i], w.width);
    integers[i] = integers[i] || w.integer;
  }
  if (sheet.header.size() > std::size_t(dbf::kMaxFields))
    throw tabular::Error(o.source, "в списке " + std::to_string(sheet.header.size()) +
                                       " столбцов с добавленными, а обработать можно не больше " +
                                       std::to_string(dbf::kMaxFields));
  const std::vector<std::string> names = tabular::WorkFieldNames(sheet.header);

  SettingsKept kept(s);
  std::vector<std::pair<std::string, std::string>> renamed;  // working name, column name
  for (auto role : FieldRoles()) {
    std::string& text = s.file.*role;
    if (text.empty()) continue;
    const int i = column_of(text);
    if (i < 0) continue;
    if (NameKey(text) != names[i]) renamed.emplace_back(names[i], text);
    text = names[i];
  }
  // The working copy is in 1251 (its language byte says so): no text is lost on the way.
  s.file.chkCP1251 = true;
  s.file.cp866_named = false;

  WorkFolder work(out);
  const fs::path table = work.Path() / "work.dbf";
  tabular::WriteWorkTable(table.string(), sheet, names, widths);
  OpenWorkTable(s, table, o.source, &sheet.header);
  RunOutcome r;
  {
    ColumnNamesOperator op(s, renamed);
    r = run(s);
  }
  s.tblDBF.Close();
  if (!r.confirmed) return r;
  tabular::ReadBackWorkTable(table.string(), sheet, integers);
  const fs::path result = work.Path() / ("result" + out.extension().string());
  if (format == FileFormat::kCsv)
    tabular::WriteCsv(result.string(), sheet, csv);
  else
    tabular::WriteXlsx(result.string(), sheet);
  fs::rename(result, out);
  return r;
}

// The device and inode of an existing file; none for a path that names nothing.
std::optional<std::pair<dev_t, ino_t>> FileIdentity(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return std::make_pair(st.st_dev, st.st_ino);
}

// The files a run over source reads: the source, its memo file, the classifier database
// (a local file) and its index beside it, the settings file.
std::vector<fs::path> FilesRead(Session& s, const fs::path& source) {
  std::vector<fs::path> read = {source};
  if (auto memo = MemoOf(source)) read.push_back(*memo);
  const std::string& db = s.settings.DBName;
  if (!db.empty()) {
    read.emplace_back(db);
    read.emplace_back(db + ".match");
  }
  if (!s.IniPath().empty()) read.emplace_back(s.IniPath());
  return read;
}

}  // namespace

void RefuseOutputOverInput(Session& s, const std::string& source, const std::string& out,
                           bool dbf_source) {
  // What the run writes: the output, and for a DBF table with a memo file the output's
  // memo file beside it.
  std::vector<fs::path> written = {fs::path(out)};
  if (dbf_source)
    if (auto memo = MemoOf(source))
      written.push_back(fs::path(out).replace_extension(memo->extension()));
  const std::vector<fs::path> read = FilesRead(s, source);
  for (const fs::path& w : written) {
    const auto wid = FileIdentity(w);
    if (!wid) continue;  // a new file cannot be one the run reads
    for (const fs::path& r : read)
      if (FileIdentity(r) == wid)
        throw tabular::Error(out, "вывод записал бы поверх файла, который прогон читает (" +
                                      Utf8ToCp1251Lossy(r.string()) +
                                      "): укажите другой файл в --out");
  }
}

std::string ListOutPath(const std::string& source, const std::string& out) {
  if (!out.empty()) return out;
  return tabular::FormatOfPath(source) == FileFormat::kDbf ? source
                                                           : tabular::DefaultOutPath(source);
}

RunOutcome RunOnListFile(Session& s, const TableRun& run, const std::vector<WrittenField>& writes,
                         const ListRunOptions& o) {
  const FileFormat format = tabular::FormatOfPath(o.source);
  const std::string out = ListOutPath(o.source, o.out);
  if (format == FileFormat::kDbf && out == o.source) {
    s.tblDBF.Close();
    return run(s);  // in place, as always
  }
  std::error_code ec;
  if (!fs::is_regular_file(o.source, ec)) throw tabular::Error(o.source, "нет такого файла");
  RefuseOutputOverInput(s, o.source, out, format == FileFormat::kDbf);
  // A message that names the hidden working copy names the operator's file instead.
  const std::string shown = Utf8ToCp1251Lossy(o.source);
  const fs::path out_dir = fs::path(out).parent_path();
  const std::string hidden =
      Utf8ToCp1251Lossy(((out_dir.empty() ? fs::path(".") : out_dir) / ".norvik-").string());
  auto mended = [&](const std::exception& e) {
    std::string text = e.what();
    const std::size_t at = text.find(hidden);
    if (at == std::string::npos) return text;
    std::size_t end = text.find(": ", at);
    if (end == std::string::npos) end = text.size();
    return text.replace(at, end - at, shown);
  };
  try {
    if (format == FileFormat::kDbf) return RunOnDbfCopy(s, run, o.source, out);
    return RunOnListCopy(s, run, writes, o, format, out);
  } catch (const dbf::WriteError& e) {
    s.tblDBF.Close();
    throw dbf::WriteError(mended(e));
  } catch (const dbf::TableBusy& e) {
    s.tblDBF.Close();
    throw dbf::TableBusy(mended(e));
  } catch (const dbf::CodePageMismatch& e) {
    s.tblDBF.Close();
    throw dbf::CodePageMismatch(mended(e), e.table, e.named, e.byte);
  } catch (const dbf::Error& e) {
    s.tblDBF.Close();
    throw dbf::Error(mended(e));
  } catch (const tabular::Error& e) {
    s.tblDBF.Close();
    throw tabular::Error(mended(e));
  } catch (...) {
    s.tblDBF.Close();
    throw;
  }
}

}  // namespace norvik::batch
