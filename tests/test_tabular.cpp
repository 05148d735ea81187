// CSV files and .xlsx workbooks read and written by the list layer, checked against an
// independent reader and writer (Python's csv module and openpyxl): what one writes the
// other reads cell for cell, whatever the quoting, delimiter and encoding.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "file_bytes.h"
#include "list_python.h"
#include "tabular/csv_file.h"
#include "tabular/sheet.h"
#include "tabular/xlsx_file.h"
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
  EXPECT_EQ(RowsOf(s), (TextRows{{"ADRFACT"}, {"600000, Vladimir, Lenina 1"}, {"Murom; Moskovskaya 5"}}));
  EXPECT_EQ(found.delimiter, '\t');
  // Written by a CSV writer, with the commas quoted: "," it is.
  Spit(p, "ADRFACT\n\"600000, Vladimir\"\nMurom\n");
  EXPECT_EQ(RowsOf(tabular::ReadCsv(p, {}, &found)), (TextRows{{"ADRFACT"}, {"600000, Vladimir"}, {"Murom"}}));
  EXPECT_EQ(found.delimiter, ',');
}

TEST_F(Tabular, MalformedCsvIsRefusedWithItsLine) {
  const std::string p = Path("bad.csv");
  Spit(p, "A,B\n1,2\n3,\"open \"quote\" here\n");
  try {
    tabular::ReadCsv(p, {});
    ADD_FAILURE() << "read";
  } catch (const tabular::Error& e) {
    EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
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

TEST_F(Tabular, FormatAndDefaultOutputFollowTheName) {
  EXPECT_EQ(tabular::FormatOfPath("a/list.CSV"), tabular::FileFormat::kCsv);
  EXPECT_EQ(tabular::FormatOfPath("a/list.xlsx"), tabular::FileFormat::kXlsx);
  EXPECT_EQ(tabular::FormatOfPath("a.b/list"), tabular::FileFormat::kDbf);
  EXPECT_EQ(tabular::DefaultOutPath("a.b/list.csv"), "a.b/list.norvik.csv");
  EXPECT_EQ(tabular::DefaultOutPath("a.b/list"), "a.b/list.norvik");
}

}  // namespace
}  // namespace norvik::test
