// CSV files and .xlsx workbooks read and written by the list layer, checked against an
// independent reader and writer (Python's csv module and openpyxl): what one writes the
// other reads cell for cell, whatever the quoting, delimiter and encoding.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "case_file.h"
#include "file_bytes.h"
#include "list_python.h"
#include "tabular/csv_file.h"
#include "tabular/sheet.h"
#include "tabular/work_table.h"
#include "tabular/xlsx_file.h"
#include "tabular/xlsx_number_format.h"
#include "text/utf8_cp1251.h"

namespace norvik::test {
namespace {

namespace fs = std::filesystem;
using tabular::CsvFormat;
using tabular::TextEncoding;

// Test sources are compiled to cp1251 like the program's: their Cyrillic literals are
// converted to the UTF-8 the list layer works with.
std::string U(const std::string& cp1251) { return Cp1251ToUtf8(cp1251); }

TextRows U(TextRows rows) {
  for (auto& r : rows)
    for (std::string& c : r) c = U(c);
  return rows;
}

// Cells that need quoting, blanks that must survive, Cyrillic text.
const TextRows kRows = U({
    {"ID", "Адрес", "Примечание"},
    {"1", "г. Москва, ул. Тверская, д. 1", "plain"},
    {"2", "with;semicolon", "with \"quotes\""},
    {"3", " leading blank", "trailing blank "},
    {"4", "two\nlines", "tab\there"},
    {"5", "", "«ёлки» № 5"},
});

tabular::Sheet SheetOf(const TextRows& rows) {
  tabular::Sheet s;
  s.header = rows.front();
  for (std::size_t i = 1; i < rows.size(); ++i) {
    tabular::Row r;
    for (const std::string& c : rows[i]) r.push_back({c, false});
    s.rows.push_back(r);
  }
  return s;
}

TextRows RowsOf(const tabular::Sheet& s) {
  TextRows rows = {s.header};
  for (const tabular::Row& r : s.rows) {
    std::vector<std::string> cells;
    for (const tabular::Cell& c : r) cells.push_back(c.number ? "#" + c.text : c.text);
    rows.push_back(cells);
  }
  return rows;
}

class Tabular : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ListPythonReady()) GTEST_SKIP() << "/usr/bin/python3 lacks openpyxl (python3-openpyxl)";
    dir_ = fs::temp_directory_path() / ("norvik-tabular-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) { return (dir_ / name).string(); }
  fs::path dir_;
};

struct CsvSpelling {
  TextEncoding encoding;
  const char* codec;  // Python's name of it
  char delimiter;
  const char* py_delimiter;
};

const CsvSpelling kSpellings[] = {
    {TextEncoding::kUtf8, "utf-8", ',', ","},
    {TextEncoding::kUtf8Bom, "utf-8-sig", ';', ";"},
    {TextEncoding::kCp1251, "cp1251", '\t', "tab"},
};

TEST_F(Tabular, CsvWeWriteIsReadCellForCellByPython) {
  for (const CsvSpelling& sp : kSpellings) {
    SCOPED_TRACE(sp.codec);
    const std::string p = Path("ours.csv");
    tabular::WriteCsv(p, SheetOf(kRows), CsvFormat{sp.delimiter, sp.encoding, "\r\n"});
    EXPECT_EQ(ListPython({"read-csv", p, sp.codec, sp.py_delimiter}), kRows);
  }
}

TEST_F(Tabular, CsvPythonWritesIsReadWithItsEncodingAndDelimiterFound) {
  for (const CsvSpelling& sp : kSpellings) {
    SCOPED_TRACE(sp.codec);
    const std::string p = Path("theirs.csv");
    ListPython({"write-csv", p, sp.codec, sp.py_delimiter, "ROWS"}, kRows);
    CsvFormat found;
    const tabular::Sheet s = tabular::ReadCsv(p, {}, &found);
    EXPECT_EQ(RowsOf(s), kRows);
    EXPECT_EQ(found.encoding, sp.encoding);
    EXPECT_EQ(found.delimiter, sp.delimiter);
    EXPECT_EQ(found.line_end, "\r\n");
    // Written back in the format found, Python reads the same rows again.
    const std::string again = Path("again.csv");
    tabular::WriteCsv(again, s, found);
    EXPECT_EQ(ListPython({"read-csv", again, sp.codec, sp.py_delimiter}), kRows);
  }
}

TEST_F(Tabular, CsvGivenOptionsOverruleDetection) {
  const std::string p = Path("given.csv");
  Spit(p, "A|B\n\xCC\xEE\xF1\xEA\xE2\xE0|x,y\n");  // "Москва" in cp1251
  tabular::CsvOptions o;
  o.delimiter = '|';
  o.encoding = TextEncoding::kCp1251;
  CsvFormat found;
  const tabular::Sheet s = tabular::ReadCsv(p, o, &found);
  EXPECT_EQ(RowsOf(s), U({{"A", "B"}, {"Москва", "x,y"}}));
  EXPECT_EQ(found.line_end, "\n");
}

// One address a line under a header of one name: the commas belong to the addresses.
TEST_F(Tabular, OneColumnListKeepsTheCommasOfItsValues) {
  const std::string p = Path("one.csv");
  Spit(p, "ADRFACT\n600000, Vladimir, Lenina 1\nMurom; Moskovskaya 5\n");
  CsvFormat found;
  const tabular::Sheet s = tabular::ReadCsv(p, {}, &found);
  EXPECT_EQ(RowsOf(s),
            (TextRows{{"ADRFACT"}, {"600000, Vladimir, Lenina 1"}, {"Murom; Moskovskaya 5"}}));
  EXPECT_EQ(found.delimiter, '\t');
  // Written by a CSV writer, with the commas quoted: "," it is.
  Spit(p, "ADRFACT\n\"600000, Vladimir\"\nMurom\n");
  EXPECT_EQ(RowsOf(tabular::ReadCsv(p, {}, &found)),
            (TextRows{{"ADRFACT"}, {"600000, Vladimir"}, {"Murom"}}));
  EXPECT_EQ(found.delimiter, ',');
}

// An empty line is no row; a row whose one cell is empty is written so that it stays one.
TEST_F(Tabular, CsvRowOfOneEmptyCellIsKeptWhenWrittenBack) {
  const std::string p = Path("empty.csv");
  Spit(p, "ADR\n\"\"\nTver 1\n");
  CsvFormat found;
  const tabular::Sheet s = tabular::ReadCsv(p, {}, &found);
  ASSERT_EQ(RowsOf(s), (TextRows{{"ADR"}, {""}, {"Tver 1"}}));
  const std::string again = Path("again.csv");
  tabular::WriteCsv(again, s, found);
  EXPECT_EQ(Slurp(again), "ADR\n\"\"\nTver 1\n");
  EXPECT_EQ(RowsOf(tabular::ReadCsv(again, {})), (TextRows{{"ADR"}, {""}, {"Tver 1"}}));
}

// Empty lines before the header are skipped like any others: the header's delimiter counts.
TEST_F(Tabular, CsvDelimiterIsFoundInTheFirstLineThatIsNotEmpty) {
  const std::string p = Path("late.csv");
  Spit(p, "\r\n\nA;B\n1;2,5\n");
  CsvFormat found;
  EXPECT_EQ(RowsOf(tabular::ReadCsv(p, {}, &found)), (TextRows{{"A", "B"}, {"1", "2,5"}}));
  EXPECT_EQ(found.delimiter, ';');
}

// A first cell that starts with U+FEFF, written first into a UTF-8 file without a byte
// order mark, is quoted: unquoted, it would be read back as the mark.
TEST_F(Tabular, CsvFirstCellStartingLikeAByteOrderMarkIsQuoted) {
  const std::string p = Path("mark.csv");
  tabular::Sheet s = SheetOf({{"\xEF\xBB\xBF"
                               "A",
                               "B"},
                              {"\xEF\xBB\xBF"
                               "1",
                               "2"}});
  tabular::WriteCsv(p, s, CsvFormat{',', TextEncoding::kUtf8, "\n"});
  EXPECT_EQ(Slurp(p),
            "\"\xEF\xBB\xBF"
            "A\",B\n\xEF\xBB\xBF"
            "1,2\n");
  EXPECT_EQ(RowsOf(tabular::ReadCsv(p, {})), RowsOf(s));
}

// A run that writes nothing gets every cell back as read, whatever bytes end it.
TEST_F(Tabular, WorkingTableGivesBackTheCellsARunLeft) {
  using namespace std::string_literals;
  tabular::Sheet s = SheetOf({{"ADR", "NOTE"}, {"Tver 1"s, "ends in NUL\0\0"s}, {"  ", "x"}});
  const tabular::Sheet was = s;
  const std::string p = Path("work.dbf");
  tabular::WriteWorkTable(p, s, tabular::WorkFieldNames(s.header), {});
  tabular::ReadBackWorkTable(p, s, {false, false});
  EXPECT_EQ(RowsOf(s), RowsOf(was));
}

TEST_F(Tabular, MalformedCsvIsRefusedWithItsLine) {
  const std::string p = Path("bad.csv");
  Spit(p, "A,B\n1,2\n3,\"open \"quote\" here\n");
  try {
    tabular::ReadCsv(p, {});
    ADD_FAILURE() << "read";
  } catch (const tabular::Error& e) {
    EXPECT_NE(std::string(e.what()).find(p + ": строка 3: ошибка CSV"), std::string::npos)
        << e.what();
  }
}

TEST_F(Tabular, WorkbookWeWriteIsReadByOpenpyxlWithNumbersAsNumbers) {
  tabular::Sheet s = SheetOf(kRows);
  s.name = U("Адреса");
  s.rows[0][0].number = true;  // 1
  s.rows.push_back({{"6", true}, {"101000", true}, {"1.5", true}});
  const std::string p = Path("ours.xlsx");
  tabular::WriteXlsx(p, s);
  TextRows want = kRows;
  want[1][0] = "#1";
  want.push_back({"#6", "#101000", "#1.5"});
  EXPECT_EQ(ListPython({"read-xlsx", p, U("Адреса")}), want);
}

TEST_F(Tabular, WorkbookOpenpyxlWritesIsReadByTheSheetAskedFor) {
  TextRows rows = kRows;
  rows[2][0] = "#2";
  rows.push_back({"#7", "#101000", "#2.25"});
  const std::string p = Path("theirs.xlsx");
  ListPython({"write-xlsx", p, "ROWS", U("Первый"), U("Второй")}, rows);
  const tabular::Sheet first = tabular::ReadXlsx(p);
  EXPECT_EQ(first.name, U("Первый"));
  const tabular::Sheet second = tabular::ReadXlsx(p, U("Второй"));
  EXPECT_EQ(second.name, U("Второй"));
  TextRows want = rows;
  // Cells Python left empty read as empty; numbers keep their stored text.
  EXPECT_EQ(RowsOf(second), want);
  EXPECT_THROW(tabular::ReadXlsx(p, U("Третий")), tabular::Error);
  EXPECT_THROW(tabular::ReadXlsx(Path("missing.xlsx")), tabular::Error);
}

// A workbook of one sheet made of the given sheet XML, packed (deflated) by Python's zipfile.
void WriteWorkbook(const std::string& path, const std::string& sheet_xml) {
  const std::string dir = fs::path(path).parent_path().string();
  Spit(dir + "/workbook.xml",
       "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>");
  Spit(dir + "/rels.xml",
       "<Relationships><Relationship Id=\"rId1\" "
       "Target=\"worksheets/sheet1.xml\"/></Relationships>");
  Spit(dir + "/sheet.xml", sheet_xml);
  const std::string cmd = std::string(kListPython) +
                          " -c 'import sys, zipfile\n"
                          "with zipfile.ZipFile(sys.argv[1], \"w\", zipfile.ZIP_DEFLATED) as z:\n"
                          "  for f, n in zip(sys.argv[2::2], sys.argv[3::2]): z.write(f, n)' " +
                          ShellQuote(path) + " " + ShellQuote(dir + "/workbook.xml") +
                          " xl/workbook.xml " + ShellQuote(dir + "/rels.xml") +
                          " xl/_rels/workbook.xml.rels " + ShellQuote(dir + "/sheet.xml") +
                          " xl/worksheets/sheet1.xml";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

std::string ReadXlsxError(const std::string& path) {
  try {
    tabular::ReadXlsx(path);
  } catch (const tabular::Error& e) { return e.what(); }
  return "read";
}

// Rows and columns beyond a sheet's limits are a damaged workbook, never a row of a
// billion cells (nor a column number that overflows).
TEST_F(Tabular, WorkbookCellsBeyondTheSheetsLimitsAreRefused) {
  const std::string p = Path("far.xlsx");
  struct Case {
    const char* rows;
    const char* error;
  };
  const Case cases[] = {
      {"<row r=\"1\"><c r=\"XFD1\"><v>1</v></c></row>", "read"},
      {"<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>", "поврежденная ссылка на ячейку XFE1"},
      {"<row r=\"1\"><c r=\"AAAAAAAAAAAAAAAAA1\"><v>1</v></c></row>",
       "поврежденная ссылка на ячейку AAAAAAAAAAAAAAAAA1"},
      {"<row r=\"1\"><c r=\"A99999999999999999999\"><v>1</v></c></row>",
       "поврежденная ссылка на ячейку A99999999999999999999"},
      {"<row r=\"1048576\"><c><v>1</v></c></row>", "read"},
      {"<row r=\"1048577\"><c><v>1</v></c></row>", "поврежденный номер строки 1048577"},
      {"<row r=\"99999999999999999999\"><c><v>1</v></c></row>",
       "поврежденный номер строки 99999999999999999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    WriteWorkbook(p, std::string("<worksheet><sheetData>") + c.rows + "</sheetData></worksheet>");
    const std::string error = ReadXlsxError(p);
    EXPECT_EQ(error, c.error == std::string("read") ? "read" : p + ": " + c.error);
  }
}

// A damaged archive may state any size for a part: the reader never takes a buffer of
// the stated size (here 4 GB, beyond what a part of this workbook may inflate to).
TEST_F(Tabular, WorkbookPartStatingAHugeSizeIsRefusedAsDamaged) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address space limit below is no use under AddressSanitizer";
#endif
  const std::string p = Path("huge.xlsx");
  WriteWorkbook(p, "<worksheet><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>");
  // The central directory's entry of the sheet: its uncompressed size (at 24) says 4 GB.
  std::string bytes = Slurp(p);
  const std::string name = "xl/worksheets/sheet1.xml";
  std::size_t at = bytes.find("PK\x01\x02");
  while (at != std::string::npos && bytes.compare(at + 46, name.size(), name) != 0)
    at = bytes.find("PK\x01\x02", at + 4);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at + 24, 4, "\x00\xFF\xFF\xFF", 4);
  Spit(p, bytes);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Room for the reader's work, not for the stated size.
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t room = rlim_t(pages) * sysconf(_SC_PAGESIZE) + (rlim_t(1) << 30);
    const rlimit limit{room, room};
    setrlimit(RLIMIT_AS, &limit);
    try {
      tabular::ReadXlsx(p);
    } catch (const tabular::Error& e) {
      _exit(std::string(e.what()).starts_with(p + ": книга повреждена или слишком велика (часть " +
                                              name)
                ? 0
                : 1);
    } catch (...) { _exit(2); }
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another message, 2: another failure, 3: read";
}

// The peak resident memory (VmHWM, bytes) of a child that reads path, counted from the
// fork; the child's message goes to *error ("read" when it read the sheet).
long PeakReadingXlsx(const std::string& path, std::string* error) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    close(fds[0]);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts afresh here
    std::string what = "read";
    try {
      tabular::ReadXlsx(path);
    } catch (const std::exception& e) { what = e.what(); }
    long kb = -1;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) kb = std::atol(line.c_str() + 6);
    const std::string out = std::to_string(kb * 1024) + "\n" + what;
    if (write(fds[1], out.data(), out.size()) < 0) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, std::size_t(n));
  close(fds[0]);
  int st = 0;
  waitpid(child, &st, 0);
  const std::size_t nl = got.find('\n');
  if (nl == std::string::npos) return -1;
  *error = got.substr(nl + 1);
  return std::atol(got.c_str());
}

// A sheet that inflates a thousand times (a 300 MB sheet in a 300 KB file) and one whose
// few cells sit at column XFD in every row: both are refused as damaged or too large, with
// the file named, after taking a bounded amount of memory (the reader once took 4.7 GB
// and 1.9 GB for such files).
TEST_F(Tabular, WorkbookBombsAreRefusedWithinBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory would be measured too";
#endif
  constexpr long kBound = 200L << 20;
  struct Case {
    const char* what;
    std::string python;  // writes the sheet XML into the open file f
  };
  const std::vector<Case> cases = {
      {"inflates a thousand times",
       "f.write(b'<worksheet><sheetData><row r=\"1\"><c t=\"inlineStr\"><is><t>')\n"
       "for i in range(300): f.write(b'A' * (1 << 20))\n"
       "f.write(b'</t></is></c></row></sheetData></worksheet>')\n"},
      {"cells at column XFD",
       "f.write(b'<worksheet><sheetData>')\n"
       "for r in range(1, 3001): f.write(b'<row r=\"%d\"><c r=\"A%d\"><v>1</v></c><c "
       "r=\"XFD%d\"><v>2</v></c></row>' % (r, r, r))\n"
       "f.write(b'</sheetData></worksheet>')\n"},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string p = Path("bomb.xlsx"), script = Path("bomb.py");
    Spit(
        script,
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "  z.writestr('xl/workbook.xml', '<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" "
        "r:id=\"rId1\"/></sheets></workbook>')\n"
        "  z.writestr('xl/_rels/workbook.xml.rels', '<Relationships><Relationship Id=\"rId1\" "
        "Target=\"worksheets/sheet1.xml\"/></Relationships>')\n"
        "  with z.open('xl/worksheets/sheet1.xml', 'w', force_zip64=True) as f:\n" +
            [&] {
              std::string body, line;
              std::istringstream in(c.python);
              while (std::getline(in, line)) body += "    " + line + "\n";
              return body;
            }());
    const std::string cmd =
        std::string(kListPython) + " " + ShellQuote(script) + " " + ShellQuote(p);
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::string error;
    const long peak = PeakReadingXlsx(p, &error);
    EXPECT_EQ(error.rfind(p + ": книга повреждена или слишком велика", 0), 0u) << error;
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, kBound) << "peak " << (peak >> 20) << " MB, file " << (fs::file_size(p) >> 10)
                            << " KB";
    std::fprintf(stderr, "%s: file %ju KB, peak %ld MB\n", c.what,
                 std::uintmax_t(fs::file_size(p) >> 10), peak >> 20);
  }
}

// A date or time format applied to the serial day number a cell stores.
TEST(XlsxDates, ShownAsTheSheetShowsThem) {
  const std::vector<Case> cases = LoadCases("tabular/xlsx_dates.txt");
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    const auto shown = tabular::ShownDate(std::stod(c[0]), Cp1251ToUtf8(c[1]), c[2] == "1904");
    EXPECT_EQ(shown.value_or(""), Cp1251ToUtf8(c[3])) << c.where();
  }
}

// Dates written by openpyxl (a format of its own and the built-in short date, which a
// Russian office program shows as dd.mm.yyyy) come back as the sheet shows them; numbers
// as before.
TEST_F(Tabular, WorkbookDatesComeBackAsTheSheetShowsThem) {
  const std::string p = Path("dates.xlsx"), script = Path("dates.py");
  Spit(script,
       "import sys, datetime, openpyxl\n"
       "wb = openpyxl.Workbook(); ws = wb.active\n"
       "ws.append(['N', 'DATE', 'SHORT', 'TIME'])\n"
       "ws.append([46083, datetime.date(2026, 3, 2), datetime.date(2025, 12, 31), "
       "datetime.datetime(2026, 3, 2, 9, 5)])\n"
       "ws['B2'].number_format = 'DD.MM.YYYY'\n"
       "ws['C2'].number_format = 'mm-dd-yy'\n"
       "ws['D2'].number_format = 'yyyy-mm-dd h:mm'\n"
       "wb.save(sys.argv[1])\n");
  const std::string cmd = std::string(kListPython) + " " + ShellQuote(script) + " " + ShellQuote(p);
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const tabular::Sheet s = tabular::ReadXlsx(p);
  ASSERT_EQ(s.rows.size(), 1u);
  ASSERT_EQ(s.rows[0].size(), 4u);
  EXPECT_EQ(s.rows[0][0].text, "46083");
  EXPECT_TRUE(s.rows[0][0].number);
  EXPECT_EQ(s.rows[0][1].text, "02.03.2026");
  EXPECT_FALSE(s.rows[0][1].number);
  EXPECT_EQ(s.rows[0][2].text, "31.12.2025");  // the built-in short date (openpyxl's mm-dd-yy)
  EXPECT_EQ(s.rows[0][3].text, "2026-03-02 9:05");
}

TEST_F(Tabular, FormatAndDefaultOutputFollowTheName) {
  EXPECT_EQ(tabular::FormatOfPath("a/list.CSV"), tabular::FileFormat::kCsv);
  EXPECT_EQ(tabular::FormatOfPath("a/list.xlsx"), tabular::FileFormat::kXlsx);
  EXPECT_EQ(tabular::FormatOfPath("a.b/list"), tabular::FileFormat::kDbf);
  EXPECT_EQ(tabular::DefaultOutPath("a.b/list.csv"), "a.b/list.norvik.csv");
  EXPECT_EQ(tabular::DefaultOutPath("a.b/list"), "a.b/list.norvik");
}

}  // namespace
}  // namespace norvik::test
