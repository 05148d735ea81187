// The DBF table layer: file layout written, record walk, field values, in-place editing,
// memo files, code pages and refusal of damaged files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "case_file.h"
#include "dbf/dbf_codepage.h"
#include "dbf/dbf_table.h"
#include "file_bytes.h"

namespace fs = std::filesystem;
using namespace norvik::dbf;
using norvik::test::Slurp;
using norvik::test::Spit;

namespace {

uint32_t Le(const std::string& b, size_t off, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[off + i]);
  return v;
}

class DbfTable : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("norvik_dbf_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string P(const std::string& name) const { return (dir_ / name).string(); }

  static std::vector<FieldDef> StdFields() {
    return {{"NAME", FieldType::kChar, 12, 0, 0},
            {"QTY", FieldType::kNumeric, 7, 2, 0},
            {"CNT", FieldType::kNumeric, 4, 0, 0},
            {"OK", FieldType::kLogical, 1, 0, 0},
            {"DT", FieldType::kDate, 8, 0, 0}};
  }
  // A table of StdFields with one record a name: NAME = name, CNT = its number (1-based).
  std::string MakeNames(const std::string& file, const std::vector<std::string>& names,
                        CodePage cp = CodePage::k866) {
    std::string p = P(file);
    Table t;
    t.Create(p, StdFields(), cp);
    for (size_t i = 0; i < names.size(); ++i) {
      t.Append();
      t.FieldByName("NAME").SetString(names[i]);
      t.FieldByName("CNT").SetInteger(static_cast<int64_t>(i + 1));
      t.Post();
    }
    t.Close();
    return p;
  }
  // Walks the table and gives NAME of each record visited.
  static std::vector<std::string> Walk(Table& t) {
    std::vector<std::string> out;
    for (t.First(); !t.Eof(); t.Next()) out.push_back(t.FieldAt(0).AsString());
    return out;
  }

  fs::path dir_;
};

// ---- code pages ----

// Every byte against glibc's iconv: the counterpart when there is one, '?' otherwise.
TEST(DbfCodePage, EveryByteMatchesIconvOrBecomesQuestionMark) {
  struct Dir {
    const char* from;
    const char* to;
    const unsigned char* table;
  } dirs[] = {{"CP866", "CP1251", Cp866To1251Table()}, {"CP1251", "CP866", Cp1251To866Table()}};
  for (const Dir& d : dirs) {
    iconv_t cd = iconv_open(d.to, d.from);
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << d.from << " -> " << d.to;
    int untranslatable = 0;
    for (int b = 0; b < 256; ++b) {
      char in = static_cast<char>(b), out[8];
      char* ip = &in;
      char* op = out;
      size_t il = 1, ol = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && op - out == 1;
      unsigned char expected = ok ? static_cast<unsigned char>(out[0]) : '?';
      if (!ok) ++untranslatable;
      EXPECT_EQ(d.table[b], expected) << d.from << " byte " << b;
    }
    iconv_close(cd);
    EXPECT_EQ(untranslatable, 51) << d.from << " -> " << d.to;
  }
}

TEST(DbfCodePage, CyrillicRoundTrips) {
  std::string all;
  for (int c = 0xC0; c <= 0xFF; ++c) all += static_cast<char>(c);  // А..я in cp1251
  all += "Ёё№";
  std::string in866 = Cp1251ToCp866(all);
  EXPECT_EQ(Cp866ToCp1251(in866), all);
  EXPECT_EQ(Cp1251ToCp866("Ёё№"), "\xF0\xF1\xFC");
  EXPECT_EQ(Cp1251ToCp866("«Ђ»"), "???");  // no counterpart in 866
  EXPECT_EQ(Cp866ToCp1251("\xB0\xC4\xDB"), "???");  // box drawing has none in 1251
}

// ---- the file written ----

TEST_F(DbfTable, CreateWritesHeaderDescriptorsAndEndMark) {
  for (CodePage cp : {CodePage::k866, CodePage::k1251}) {
    std::string p = P("c.dbf");
    Table t;
    t.Create(p, StdFields(), cp, /*overwrite=*/true);
    EXPECT_TRUE(t.IsOpen());
    EXPECT_TRUE(t.Eof());
    t.Close();
    std::string b = Slurp(p);
    const size_t hlen = 32 + 5 * 32 + 1;
    ASSERT_EQ(b.size(), hlen + 1);
    EXPECT_EQ(static_cast<unsigned char>(b[0]), 0x03);
    EXPECT_EQ(Le(b, 4, 4), 0u);
    EXPECT_EQ(Le(b, 8, 2), hlen);
    EXPECT_EQ(Le(b, 10, 2), 1u + 12 + 7 + 4 + 1 + 8);
    EXPECT_EQ(static_cast<unsigned char>(b[29]), cp == CodePage::k866 ? 0x26 : 0xC9);
    EXPECT_EQ(b.substr(32, 11), std::string("NAME\0\0\0\0\0\0\0", 11));
    EXPECT_EQ(b[32 + 11], 'C');
    EXPECT_EQ(b[64 + 11], 'N');
    EXPECT_EQ(b[64 + 16], 7);
    EXPECT_EQ(b[64 + 17], 2);
    EXPECT_EQ(b[hlen - 1], '\x0D');
    EXPECT_EQ(b[hlen], '\x1A');
  }
  Table t;
  EXPECT_THROW(t.Create(P("c.dbf"), StdFields()), Error);  // exists
  EXPECT_THROW(t.Create(P("d.dbf"), {{"NOTE", FieldType::kMemo, 8, 0, 0}}), Error);
  EXPECT_THROW(
      t.Create(P("d.dbf"), {{"A", FieldType::kChar, 1, 0, 0}, {"a", FieldType::kChar, 1, 0, 0}}),
      Error);
  EXPECT_THROW(t.Create(P("d.dbf"), {{"TOO_LONG_NAME", FieldType::kChar, 1, 0, 0}}), Error);
  EXPECT_THROW(t.Create(P("d.dbf"), {{"N", FieldType::kNumeric, 5, 4, 0}}), Error);
  EXPECT_FALSE(fs::exists(P("d.dbf")));
}

TEST_F(DbfTable, AppendedRecordsAndHeaderAfterClose) {
  std::string p = MakeNames("a.dbf", {"ИВАНОВ", "Пётр №5"});
  std::string b = Slurp(p);
  const size_t hlen = Le(b, 8, 2), rlen = Le(b, 10, 2);
  ASSERT_EQ(b.size(), hlen + 2 * rlen + 1);
  EXPECT_EQ(Le(b, 4, 4), 2u);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  EXPECT_EQ(static_cast<unsigned char>(b[1]), tm.tm_year);
  EXPECT_EQ(b[2], tm.tm_mon + 1);
  EXPECT_EQ(b[3], tm.tm_mday);
  // Record 2 in cp866, blank-padded; the deletion flag blank; CNT right-aligned; blank L, D.
  std::string r2 = b.substr(hlen + rlen, rlen);
  EXPECT_EQ(r2, " " + Cp1251ToCp866("Пётр №5") + "     " + "       " + "   2" + " " + "        ");
  EXPECT_EQ(b.back(), '\x1A');

  Table t;
  t.Open(p);
  EXPECT_EQ(t.RecordCount(), 2);
  EXPECT_EQ(Walk(t), (std::vector<std::string>{"ИВАНОВ", "Пётр №5"}));
}

TEST_F(DbfTable, CodePage1251StoresTextUntranslated) {
  std::string p = MakeNames("w.dbf", {"Ёлкино «x»"}, CodePage::k1251);
  std::string b = Slurp(p);
  EXPECT_EQ(b.substr(Le(b, 8, 2) + 1, 10), "Ёлкино «x»");
  Table t;
  t.Open(p, CodePage::k1251);
  EXPECT_EQ(t.FieldAt(0).AsString(), "Ёлкино «x»");
}

// The language byte decides when it names 866 or 1251; the caller's code page only when
// it names neither; a code page named against the byte is refused.
TEST_F(DbfTable, LanguageByteDecidesTheCodePage) {
  const std::string w = MakeNames("w.dbf", {"Ёлкино"}, CodePage::k1251);
  const std::string d = MakeNames("d.dbf", {"Ёлкино"}, CodePage::k866);
  auto open = [](Table& t, const std::string& p, CodePage cp, bool named) {
    OpenOptions o;
    o.code_page = cp;
    o.code_page_named = named;
    t.Open(p, o);
  };
  Table t;
  for (CodePage cp : {CodePage::k866, CodePage::k1251}) {
    open(t, w, cp, false);  // byte 0xC9 whatever the default
    EXPECT_EQ(t.TextCodePage(), CodePage::k1251);
    EXPECT_EQ(t.FieldAt(0).AsString(), "Ёлкино");
    EXPECT_EQ(t.FieldNames().at(0), "NAME");
    open(t, d, cp, false);  // byte 0x26
    EXPECT_EQ(t.TextCodePage(), CodePage::k866);
    EXPECT_EQ(t.FieldAt(0).AsString(), "Ёлкино");
  }
  // Byte 0x65 is 866 too.
  std::string b = Slurp(d);
  b[29] = 0x65;
  Spit(d, b);
  open(t, d, CodePage::k1251, false);
  EXPECT_EQ(t.FieldAt(0).AsString(), "Ёлкино");
  t.Close();
  // Byte 0: the caller's code page, named or not.
  b[29] = 0;
  Spit(d, b);
  open(t, d, CodePage::k866, true);
  EXPECT_EQ(t.FieldAt(0).AsString(), "Ёлкино");
  open(t, d, CodePage::k1251, true);
  EXPECT_EQ(t.TextCodePage(), CodePage::k1251);
  EXPECT_EQ(t.FieldAt(0).AsString(), Cp1251ToCp866("Ёлкино"));  // the 866 bytes as stored
  t.Close();
  // Named against the byte: refused, nothing opened, the file untouched.
  const std::string before = Slurp(w);
  try {
    open(t, w, CodePage::k866, true);
    ADD_FAILURE() << "opened";
  } catch (const CodePageMismatch& e) {
    EXPECT_NE(std::string(e.what()).find(
                  "байт языка 0xC9 говорит о кодовой странице 1251, а названа 866"),
              std::string::npos)
        << e.what();
    EXPECT_EQ(e.table, CodePage::k1251);
    EXPECT_EQ(e.named, CodePage::k866);
  }
  EXPECT_FALSE(t.IsOpen());
  EXPECT_EQ(Slurp(w), before);
}

// ---- in-place editing ----

TEST_F(DbfTable, PostWritesOnlyThatRecordAndCloseOnlyTheCounts) {
  std::string p = MakeNames("e.dbf", {"A", "B", "C"}, CodePage::k1251);
  std::string before = Slurp(p);
  const size_t hlen = Le(before, 8, 2), rlen = Le(before, 10, 2);
  before[1] = 0;  // an old date, so that the rewrite shows
  Spit(p, before);
  {
    Table t;
    t.Open(p, CodePage::k1251);
    t.Next();
    ASSERT_EQ(t.RecNo(), 2);
    t.Edit();
    t.FieldByName("NAME").SetString("ЖЖЖ");
    t.FieldByName("QTY").SetString("1.5");
    t.FieldByName("OK").SetString("Y");
    t.Post();
    std::string mid = Slurp(p);
    ASSERT_EQ(mid.size(), before.size());
    for (size_t i = 0; i < mid.size(); ++i) {
      if (i < hlen + rlen || i >= hlen + 2 * rlen) { ASSERT_EQ(mid[i], before[i]) << "byte " << i; }
    }
    EXPECT_EQ(mid.substr(hlen + rlen, rlen), " " + std::string("ЖЖЖ") + std::string(9, ' ') +
                                                 "   1.50" + "   2" + "T" + std::string(8, ' '));
    // Cancel leaves the file as it is.
    t.Edit();
    t.FieldByName("NAME").SetString("XXX");
    t.Cancel();
    EXPECT_EQ(t.FieldByName("NAME").AsString(), "ЖЖЖ");
    EXPECT_EQ(Slurp(p), mid);
  }
  std::string after = Slurp(p);
  for (size_t i = 0; i < hlen + rlen; ++i) {
    if (i < 1 || i > 3) {
      ASSERT_EQ(after[i], before[i]) << "header byte " << i;  // the count is 3 still
    }
  }
  EXPECT_NE(after[1], 0);
  EXPECT_EQ(static_cast<unsigned char>(after[29]), 0xC9);
  EXPECT_EQ(after.back(), '\x1A');
}

TEST_F(DbfTable, ReadOnlyOpenNeverWrites) {
  std::string p = MakeNames("r.dbf", {"A"});
  std::string before = Slurp(p);
  Table t;
  t.Open(p, CodePage::k866, /*read_only=*/true);
  EXPECT_THROW(t.Edit(), Error);
  EXPECT_THROW(t.Append(), Error);
  t.Close();
  EXPECT_EQ(Slurp(p), before);
}

TEST_F(DbfTable, EditingRules) {
  std::string p = MakeNames("m.dbf", {"A", "B"});
  Table t;
  t.Open(p);
  Field name = t.FieldByName("NAME");
  EXPECT_THROW(name.SetString("X"), Error);  // not editing
  EXPECT_THROW(t.Post(), Error);
  // A value that does not fit throws and leaves the field as it was.
  t.Edit();
  t.FieldByName("QTY").SetString("12.5");
  EXPECT_THROW(t.FieldByName("QTY").SetString("123456"), Error);
  EXPECT_THROW(t.FieldByName("CNT").SetInteger(10000), Error);
  EXPECT_EQ(t.FieldByName("QTY").AsString(), "12.50");
  name.SetString("ТЕКСТ ДЛИННЕЕ ПОЛЯ");  // cut, not refused
  EXPECT_EQ(name.AsString(), "ТЕКСТ ДЛИННЕ");
  t.Next();  // moving posts the edit
  EXPECT_FALSE(t.Editing());
  t.First();
  EXPECT_EQ(name.AsString(), "ТЕКСТ ДЛИННЕ");
  // Append, Cancel: nothing added, back on the record we were on.
  t.Next();
  t.Append();
  EXPECT_THROW(t.Append(), Error);
  EXPECT_EQ(t.RecNo(), 3);
  t.Cancel();
  EXPECT_EQ(t.RecNo(), 2);
  EXPECT_EQ(t.RecordCount(), 2);
  // Append, Post: the new record is current and last.
  t.Append();
  name.SetString("C");
  t.Post();
  EXPECT_EQ(t.RecNo(), 3);
  EXPECT_EQ(name.AsString(), "C");
  t.Next();
  EXPECT_TRUE(t.Eof());
  EXPECT_THROW(t.Edit(), Error);
  EXPECT_THROW(name.AsString(), Error);
  t.Close();
  t.Open(p);
  EXPECT_EQ(Walk(t), (std::vector<std::string>{"ТЕКСТ ДЛИННЕ", "B", "C"}));
}

TEST_F(DbfTable, DeletedRecordsAreSkipped) {
  std::vector<std::string> names;
  for (int i = 1; i <= 6; ++i) names.push_back("N" + std::to_string(i));
  std::string p = MakeNames("d.dbf", names);
  std::string b = Slurp(p);
  const size_t hlen = Le(b, 8, 2), rlen = Le(b, 10, 2);
  for (int rec : {1, 3, 4, 6}) b[hlen + (rec - 1) * rlen] = '*';
  Spit(p, b);
  Table t;
  t.Open(p);
  EXPECT_EQ(t.RecordCount(), 6);
  std::vector<int64_t> seen;
  for (t.First(); !t.Eof(); t.Next()) seen.push_back(t.RecNo());
  EXPECT_EQ(seen, (std::vector<int64_t>{2, 5}));
  t.Close();
  b[hlen + 1 * rlen] = b[hlen + 4 * rlen] = '*';
  Spit(p, b);
  t.Open(p);
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(t.RecNo(), 0);
}

// Go moves straight to a record by its number, skipping deleted ones and posting an edit.
TEST_F(DbfTable, GoToARecordByNumber) {
  std::string p = MakeNames("go.dbf", {"N1", "N2", "N3", "N4"});
  std::string b = Slurp(p);
  b[Le(b, 8, 2) + 2 * Le(b, 10, 2)] = '*';  // record 3 deleted
  Spit(p, b);
  Table t;
  t.Open(p);
  t.Go(4);
  EXPECT_EQ(t.RecNo(), 4);
  EXPECT_EQ(t.FieldAt(0).AsString(), "N4");
  t.Go(3);
  EXPECT_EQ(t.RecNo(), 4);
  t.Go(0);
  EXPECT_EQ(t.RecNo(), 1);
  t.Edit();
  t.FieldAt(0).SetString("X1");
  t.Go(2);
  EXPECT_FALSE(t.Editing());
  EXPECT_EQ(t.FieldAt(0).AsString(), "N2");
  t.Go(1);
  EXPECT_EQ(t.FieldAt(0).AsString(), "X1");
  t.Go(5);
  EXPECT_TRUE(t.Eof());
}

// Many records: the walk reads them in blocks; values, deletions and edits across the
// block boundaries stay right.
TEST_F(DbfTable, LongWalkAcrossReadBlocks) {
  const int n = 12000;
  std::string p = P("long.dbf");
  {
    Table t;
    t.Create(p, {{"ID", FieldType::kNumeric, 9, 0, 0}, {"PAD", FieldType::kChar, 90, 0, 0}});
    for (int i = 1; i <= n; ++i) {
      t.Append();
      t.FieldAt(0).SetInteger(i);
      t.Post();
    }
  }
  std::string b = Slurp(p);
  const size_t hlen = Le(b, 8, 2), rlen = Le(b, 10, 2);
  for (int rec = 7; rec <= n; rec += 7) b[hlen + (rec - 1) * rlen] = '*';
  Spit(p, b);
  Table t;
  t.Open(p);
  int64_t expect = 0, visited = 0;
  for (t.First(); !t.Eof(); t.Next()) {
    do ++expect;
    while (expect % 7 == 0);
    ASSERT_EQ(t.FieldAt(0).AsInteger(), expect);
    ASSERT_EQ(t.RecNo(), expect);
    ++visited;
    if (expect % 1000 == 1) {
      t.Edit();
      t.FieldAt(0).SetInteger(-expect);
      t.Post();
    }
  }
  EXPECT_EQ(visited, n - n / 7);
  int64_t sum = 0;
  for (t.First(); !t.Eof(); t.Next()) sum += t.FieldAt(0).AsInteger();
  int64_t want = 0;
  for (int i = 1; i <= n; ++i)
    if (i % 7 != 0) want += (i % 1000 == 1) ? -i : i;
  EXPECT_EQ(sum, want);
}

// ---- fields ----

TEST_F(DbfTable, FieldLookupAndNames) {
  std::string p = MakeNames("f.dbf", {"A"});
  // A field name stored in cp866 (АДР) is seen translated and found either case.
  std::string b = Slurp(p);
  b.replace(32 + 32 * 2, 3, "\x80\x84\x90");
  Spit(p, b);
  Table t;
  t.Open(p);
  EXPECT_EQ(t.FieldNames(), (std::vector<std::string>{"NAME", "QTY", "АДР", "OK", "DT"}));
  ASSERT_TRUE(t.FindField("адр"));
  EXPECT_EQ(t.FindField("адр")->AsInteger(), 1);
  EXPECT_EQ(t.FindField("name")->Name(), "NAME");
  EXPECT_FALSE(t.FindField("ADRNEW"));
  try {
    t.FieldByName("ADRNEW");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("ADRNEW"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(p), std::string::npos) << e.what();
  }
  EXPECT_EQ(t.FieldCount(), 5);
  EXPECT_THROW(t.FieldAt(5), Error);
  const FieldDef& d = t.FieldAt(1).Def();
  EXPECT_EQ(d.type, FieldType::kNumeric);
  EXPECT_EQ(d.length, 7);
  EXPECT_EQ(d.decimals, 2);
  EXPECT_EQ(d.display_width, 7);
  EXPECT_EQ(KindOf(t.FieldAt(0).Def()), DataKind::kString);
  EXPECT_EQ(KindOf(t.FieldAt(1).Def()), DataKind::kFloat);
  EXPECT_EQ(KindOf(t.FieldAt(2).Def()), DataKind::kInteger);
  EXPECT_EQ(KindOf(t.FieldAt(3).Def()), DataKind::kOther);
  t.Fields()[1].display_width = 3;
  EXPECT_EQ(t.FieldAt(1).Def().display_width, 3);
}

TEST_F(DbfTable, TextFieldsTrimTrailingBlanksOnly) {
  std::string p = MakeNames("t.dbf", {"  ab  ", ""});
  Table t;
  t.Open(p);
  EXPECT_EQ(t.FieldAt(0).AsString(), "  ab");
  EXPECT_FALSE(t.FieldAt(0).IsNull());
  std::string reused;
  t.FieldAt(0).ReadString(reused);
  EXPECT_EQ(reused, "  ab");
  t.Next();
  EXPECT_TRUE(t.FieldAt(0).IsNull());
  EXPECT_EQ(t.FieldAt(0).AsString(), "");
  EXPECT_EQ(t.FieldAt(0).AsInteger(), 0);
  t.First();
  EXPECT_THROW(t.FieldAt(0).AsInteger(), Error);  // "  ab"
}

TEST_F(DbfTable, NumberWriteCases) {
  for (const auto& c : norvik::test::LoadCases("dbf/dbf_number_write.txt")) {
    std::string p = P("n.dbf");
    {
      // Made N(len,0), then given its decimals in the descriptor: tables from elsewhere
      // may declare fields (N(3,2)) that Create refuses.
      Table t;
      t.Create(p, {{"V", FieldType::kNumeric, std::stoi(c[0]), 0, 0}}, CodePage::k866, true);
    }
    std::string b = Slurp(p);
    b[32 + 17] = static_cast<char>(std::stoi(c[1]));
    Spit(p, b);
    Table t;
    t.Open(p);
    t.Append();
    t.FieldAt(0).SetString("0");
    std::string before = t.FieldAt(0).AsString();
    if (c[3] == "ERROR") {
      EXPECT_THROW(t.FieldAt(0).SetString(c[2]), Error) << c.where();
      EXPECT_EQ(t.FieldAt(0).AsString(), before) << c.where();
      continue;
    }
    t.FieldAt(0).SetString(c[2]);
    t.Post();
    t.Close();
    b = Slurp(p);
    EXPECT_EQ(b.substr(Le(b, 8, 2) + 1, c[3].size()), c[3]) << c.where();
  }
}

TEST_F(DbfTable, IntegerWrites) {
  struct C {
    int len, dec;
    int64_t v;
    const char* bytes;  // nullptr: does not fit
  } cases[] = {{5, 0, 12345, "12345"},
               {5, 0, 123456, nullptr},
               {5, 0, -1234, "-1234"},
               {5, 0, -12345, nullptr},
               {6, 2, 12, " 12.00"},
               {5, 2, 123, nullptr},
               {20, 0, INT64_MIN, "-9223372036854775808"}};
  for (const C& c : cases) {
    std::string p = P("i.dbf");
    Table t;
    t.Create(p, {{"V", FieldType::kNumeric, c.len, c.dec, 0}, {"T", FieldType::kChar, 3, 0, 0}},
             CodePage::k866, true);
    t.Append();
    if (!c.bytes) {
      EXPECT_THROW(t.FieldAt(0).SetInteger(c.v), Error) << c.v;
      continue;
    }
    t.FieldAt(0).SetInteger(c.v);
    t.Post();
    t.Close();
    std::string b = Slurp(p);
    EXPECT_EQ(b.substr(Le(b, 8, 2) + 1, c.len), c.bytes) << c.v;
  }
  // Into a text field: the decimal text, which must fit.
  Table t;
  t.Open(P("i.dbf"));
  t.Append();
  t.FieldByName("T").SetInteger(-12);
  EXPECT_EQ(t.FieldByName("T").AsString(), "-12");
  EXPECT_THROW(t.FieldByName("T").SetInteger(1000), Error);
}

TEST_F(DbfTable, NumberReadCases) {
  std::string p = P("r.dbf");
  auto cases = norvik::test::LoadCases("dbf/dbf_number_read.txt");
  {
    Table t;
    t.Create(p, {{"V", FieldType::kChar, 25, 0, 0}});
    for (const auto& c : cases) {
      t.Append();
      t.FieldAt(0).SetString(std::string(25 - c[0].size(), ' ') + c[0]);
      t.Post();
    }
  }
  std::string b = Slurp(p);
  b[32 + 11] = 'N';  // the same bytes, now an N(25,0) field
  Spit(p, b);
  Table t;
  t.Open(p);
  ASSERT_EQ(t.FieldAt(0).Def().type, FieldType::kNumeric);
  for (const auto& c : cases) {
    ASSERT_FALSE(t.Eof());
    Field f = t.FieldAt(0);
    EXPECT_EQ(f.IsNull(), c[2] == "yes") << c.where();
    if (c[1] == "ERROR") {
      EXPECT_THROW(f.AsInteger(), Error) << c.where();
    } else {
      EXPECT_EQ(f.AsInteger(), std::stoll(c[1])) << c.where();
    }
    t.Next();
  }
}

TEST_F(DbfTable, LogicalAndDateCases) {
  for (const auto& c : norvik::test::LoadCases("dbf/dbf_logical_date.txt")) {
    std::string p = P("ld.dbf");
    FieldType type = c[0] == "L" ? FieldType::kLogical : FieldType::kDate;
    Table t;
    t.Create(p, {{"V", type, 0, 0, 0}}, CodePage::k866, true);
    t.Append();
    if (c[2] == "ERROR") {
      EXPECT_THROW(t.FieldAt(0).SetString(c[1]), Error) << c.where();
      continue;
    }
    t.FieldAt(0).SetString(c[1]);
    t.Post();
    EXPECT_EQ(t.FieldAt(0).AsString(), c[3]) << c.where();
    EXPECT_EQ(t.FieldAt(0).IsNull(), c[3].empty()) << c.where();
    t.Close();
    std::string b = Slurp(p);
    EXPECT_EQ(b.substr(Le(b, 8, 2) + 1, c[2].size()), c[2]) << c.where();
  }
}

// ---- messages ----

// The file system spells names in UTF-8, messages are cp1251: a message names the file in
// cp1251, a character cp1251 lacks as "?". ("\xD0\x90\xD0\xB4\xD1\x80\xD0\xB5\xD1\x81\xD0\xB0"
// is "Адреса" in UTF-8, "\xC0\xE4\xF0\xE5\xF1\xE0" in cp1251; "\xCE\xA9" is an omega.)
TEST_F(DbfTable, MessagesNameTheFileInCp1251) {
  const std::string missing = P("\xD0\x90\xD0\xB4\xD1\x80\xD0\xB5\xD1\x81\xD0\xB0-\xCE\xA9.dbf");
  const std::string damaged = P("\xD0\x90\xD0\xB4\xD1\x80\xD0\xB5\xD1\x81\xD0\xB0.dbf");
  Spit(damaged, "not a dbf!");
  auto message = [](const std::string& path) {
    try {
      Table t;
      t.Open(path, CodePage::k866, true);
    } catch (const Error& e) { return std::string(e.what()); }
    return std::string("opened");
  };
  EXPECT_EQ(message(missing),
            P("\xC0\xE4\xF0\xE5\xF1\xE0-?.dbf: не открывается: нет такого файла или папки"));
  EXPECT_EQ(message(damaged), P("\xC0\xE4\xF0\xE5\xF1\xE0.dbf: не таблица DBF: в файле 10 "
                                "байт, меньше, чем нужно заголовку"));
}

// ---- memo files ----

// A table of one C(4) field and one memo field, version byte ver, records pointing at the
// given blocks; memo (when not empty) is written beside it with extension ext.
std::string MemoTable(const std::string& p, unsigned char ver, const std::vector<int>& blocks,
                      const std::string& ext, const std::string& memo) {
  std::string h(32 + 64 + 1, '\0');
  h[0] = static_cast<char>(ver);
  h[4] = static_cast<char>(blocks.size());
  h[8] = static_cast<char>(h.size());
  h[10] = 15;
  h[29] = 0x26;
  std::memcpy(&h[32], "KEY", 3);
  h[32 + 11] = 'C';
  h[32 + 16] = 4;
  std::memcpy(&h[64], "NOTE", 4);
  h[64 + 11] = 'M';
  h[64 + 16] = 10;
  h[96] = 0x0D;
  for (int blk : blocks) {
    std::string num = blk ? std::to_string(blk) : "";
    h += " KEY " + std::string(10 - num.size(), ' ') + num;
  }
  h += '\x1A';
  Spit(p, h);
  if (!memo.empty()) Spit(p.substr(0, p.size() - 4) + ext, memo);
  return p;
}

TEST_F(DbfTable, MemoFilesOfEachKind) {
  std::string text = Cp1251ToCp866("Строка один\r\nи два");
  // dBase III: 512-byte blocks, text ended by 0x1A 0x1A.
  std::string dbt3(512, '\0');
  dbt3 += text + "\x1A\x1A";
  dbt3.resize(1024, '\0');
  dbt3 += std::string(600, 'x') + "\x1A\x1A";  // spans two blocks
  // dBase IV: block size 64 in the header, FF FF 08 00 and the length with the 8 bytes.
  std::string dbt4(64, '\0');
  dbt4[20] = 64;
  std::string blk = std::string("\xFF\xFF\x08\x00", 4) +
                    std::string(1, static_cast<char>(text.size() + 8)) + std::string(3, '\0') +
                    text;
  dbt4 += blk;
  // FoxPro: block size 64 big-endian at 6; type 1 and the length, big-endian.
  std::string fpt(64, '\0');
  fpt[7] = 64;
  fpt += std::string("\0\0\0\x01\0\0\0", 7) + std::string(1, static_cast<char>(text.size())) + text;

  struct C {
    unsigned char ver;
    const char* ext;
    std::string memo;
    std::vector<int> blocks;
  } cases[] = {
      {0x83, ".dbt", dbt3, {1, 0, 2}}, {0x8B, ".dbt", dbt4, {1, 0}}, {0xF5, ".fpt", fpt, {1, 0}}};
  for (const C& c : cases) {
    std::string p = MemoTable(P("memo.dbf"), c.ver, c.blocks, c.ext, c.memo);
    Table t;
    t.Open(p);
    EXPECT_EQ(t.FieldByName("NOTE").AsString(), "Строка один\r\nи два") << int(c.ver);
    t.Next();
    EXPECT_TRUE(t.FieldByName("NOTE").IsNull());
    EXPECT_EQ(t.FieldByName("NOTE").AsString(), "");
    if (c.blocks.size() > 2) {
      t.Next();
      EXPECT_EQ(t.FieldByName("NOTE").AsString(), std::string(600, 'x'));
    }
    t.Close();
    fs::remove(P(std::string("memo") + c.ext));
  }
  // Missing memo file: the table opens, its other fields read, the memo refuses (reading
  // and writing).
  std::string p = MemoTable(P("memo.dbf"), 0x83, {1}, ".dbt", "");
  Table t;
  t.Open(p);
  EXPECT_EQ(t.FieldByName("KEY").AsString(), "KEY");
  try {
    t.FieldByName("NOTE").AsString();
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("memo.dbt"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("NOTE"), std::string::npos) << e.what();
  }
  t.Edit();
  EXPECT_THROW(t.FieldByName("NOTE").SetString("x"), Error);
  t.Cancel();
  // A block number past the end of the memo file.
  t.Close();
  MemoTable(p, 0x83, {9}, ".dbt", dbt3);
  t.Open(p);
  EXPECT_THROW(t.FieldByName("NOTE").AsString(), Error);
}

// Memo writes in each kind of memo file: the new text goes to fresh blocks at the end and
// the header's next free block moves past it; the old memo's bytes are never touched; a
// cancelled edit writes nothing; an empty text leaves no memo.
TEST_F(DbfTable, MemoWritesAppendNewBlocksAndKeepTheOldOnes) {
  const std::string old_text = Cp1251ToCp866("старое");
  std::string dbt3(512, '\0');
  dbt3[0] = 2;  // next free block
  dbt3 += old_text + "\x1A\x1A";
  dbt3.resize(1024, '\0');
  std::string dbt4(64, '\0');
  dbt4[0] = 2;
  dbt4[20] = 64;
  dbt4 += std::string("\xFF\xFF\x08\x00", 4) + std::string(1, char(old_text.size() + 8)) +
          std::string(3, '\0') + old_text;
  dbt4.resize(128, '\0');
  std::string fpt(64, '\0');
  fpt[3] = 2;
  fpt[7] = 64;
  fpt += std::string("\0\0\0\x01\0\0\0", 7) + std::string(1, char(old_text.size())) + old_text;
  fpt.resize(128, '\0');
  struct C {
    unsigned char ver;
    const char* ext;
    std::string memo;
    uint32_t block_size;
    std::size_t next_at;  // where the next free block number stands (LE; FoxPro BE)
  } cases[] = {
      {0x83, ".dbt", dbt3, 512, 0}, {0x8B, ".dbt", dbt4, 64, 0}, {0xF5, ".fpt", fpt, 64, 0}};
  const std::string long_text(700, 'Ж');
  for (const C& c : cases) {
    SCOPED_TRACE(int(c.ver));
    const std::string p = MemoTable(P("mw.dbf"), c.ver, {1, 0, 1}, c.ext, c.memo);
    const std::string mp = P(std::string("mw") + c.ext);
    {
      Table t;
      t.Open(p);
      t.Edit();
      t.FieldByName("NOTE").SetString("не будет");
      EXPECT_EQ(t.FieldByName("NOTE").AsString(), "не будет");
      t.Cancel();
      EXPECT_EQ(Slurp(mp), c.memo);  // a cancelled edit wrote nothing
      t.Edit();
      t.FieldByName("NOTE").SetString(long_text);
      t.Post();
      t.Next();
      t.Edit();
      t.FieldByName("NOTE").SetString("Новое\r\nдва");
      t.Post();
      t.Next();
      t.Edit();
      t.FieldByName("NOTE").SetString("");
      t.Post();
    }
    const std::string memo = Slurp(mp);
    EXPECT_EQ(memo.substr(0, c.memo.size()).substr(4), c.memo.substr(4));  // old bytes kept
    const uint32_t blocks_long = uint32_t((long_text.size() + 8 + c.block_size - 1) / c.block_size);
    const uint32_t next =
        c.ver == 0xF5 ? (uint32_t(uint8_t(memo[0])) << 24 | uint32_t(uint8_t(memo[1])) << 16 |
                         uint32_t(uint8_t(memo[2])) << 8 | uint8_t(memo[3]))
                      : uint32_t(Le(memo, 0, 4));
    EXPECT_EQ(next, 2 + blocks_long + 1);
    EXPECT_EQ(memo.size() % c.block_size, 0u);
    Table t;
    t.Open(p, CodePage::k866, /*read_only=*/true);
    EXPECT_EQ(t.FieldByName("NOTE").AsString(), long_text);
    t.Next();
    EXPECT_EQ(t.FieldByName("NOTE").AsString(), "Новое\r\nдва");
    t.Next();
    EXPECT_TRUE(t.FieldByName("NOTE").IsNull());
    fs::remove(mp);
  }
}

// ---- locks ----

// A table open for writing is locked exclusively, one open for reading shared; a second
// open that conflicts is refused at once, whether it comes from another Table here or from
// a lock on the memo file alone.
TEST_F(DbfTable, LocksSharedForReadingExclusiveForWriting) {
  const std::string p = MakeNames("l.dbf", {"A"});
  const std::string before = Slurp(p);
  auto busy = [&](bool read_only) {
    Table t;
    try {
      t.Open(p, CodePage::k866, read_only);
    } catch (const TableBusy& e) {
      EXPECT_NE(std::string(e.what()).find("занята другой программой"), std::string::npos);
      EXPECT_FALSE(t.IsOpen());
      return true;
    }
    return false;
  };
  {
    Table writer;
    writer.Open(p);
    EXPECT_TRUE(busy(true));
    EXPECT_TRUE(busy(false));
  }
  {
    Table reader;
    reader.Open(p, CodePage::k866, true);
    EXPECT_FALSE(busy(true));  // readers share
    EXPECT_TRUE(busy(false));
  }
  EXPECT_FALSE(busy(false));  // closing let the locks go
  EXPECT_EQ(Slurp(p), before);

  // The memo file locked by someone else refuses the table too.
  const std::string m = MemoTable(P("lm.dbf"), 0x83, {0}, ".dbt", std::string(512, '\0'));
  const int fd = ::open(P("lm.dbt").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);
  Table t;
  EXPECT_THROW(t.Open(m), TableBusy);
  EXPECT_THROW(t.Open(m, CodePage::k866, true), TableBusy);
  ::close(fd);
  t.Open(m);
  EXPECT_TRUE(t.IsOpen());
}

// ---- damaged files ----

TEST_F(DbfTable, DamagedFilesAreRefusedWithAReason) {
  std::string p = MakeNames("x.dbf", {"A", "B", "C"});
  const std::string good = Slurp(p);
  const size_t hlen = Le(good, 8, 2), rlen = Le(good, 10, 2);
  auto patched = [&](size_t off, std::string bytes) {
    std::string b = good;
    b.replace(off, bytes.size(), bytes);
    return b;
  };
  struct C {
    const char* what;
    std::string bytes;
    const char* message;  // a piece of the error's text
  } cases[] = {
      {"empty file", "", "меньше, чем нужно заголовку"},
      {"short header", good.substr(0, 20), "меньше, чем нужно заголовку"},
      {"dBase 7 / FoxPro version byte", patched(0, "\x30"), "байт версии 0x30"},
      {"header length too small", patched(8, std::string("\x20\x00", 2)), "длина заголовка 32"},
      {"header length past the end", patched(8, std::string("\xFF\x7F", 2)),
       "выходит за конец файла"},
      {"no descriptor end mark", patched(hlen - 1, "X"), "описани"},
      {"unknown field type", patched(32 + 11, "I"), "тип 'I'"},
      {"empty field name", patched(32, std::string(1, '\0')), "пустое имя"},
      {"control byte in a name", patched(33, "\x01"), "испорченное имя"},
      {"date field of length 3", patched(32 + 4 * 32 + 16, "\x03"), "невозможная длина"},
      {"record length smaller than the fields", patched(10, std::string("\x05\x00", 2)),
       "длина записи 5"},
      {"record area cut short", good.substr(0, hlen + 2 * rlen + 7), "в файле 2 полных записей"},
      {"record count too large", patched(4, "\x09"), "считает 9 записей"},
  };
  for (const C& c : cases) {
    Spit(p, c.bytes);
    Table t;
    try {
      t.Open(p);
      ADD_FAILURE() << c.what << ": opened";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(p), std::string::npos) << c.what << ": " << e.what();
    }
    EXPECT_FALSE(t.IsOpen()) << c.what;
  }
  // Not damage: no end mark after the records, extra bytes after them, a count of 1 with
  // three records in the file (the header is trusted).
  for (std::string ok : {good.substr(0, good.size() - 1), good + "junk", patched(4, "\x01")}) {
    Spit(p, ok);
    Table t;
    t.Open(p);
    EXPECT_EQ(Walk(t).size(), static_cast<size_t>(Le(ok, 4, 4)));
  }
  Table t;
  EXPECT_THROW(t.Open(P("missing.dbf")), Error);
  EXPECT_THROW(t.Open(dir_.string()), Error);  // a folder
}

}  // namespace
