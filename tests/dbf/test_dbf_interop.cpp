// Interchange with an independent DBF implementation (Debian's python3-dbf, run through
// tests/support/dbf_python/dbf_interop.py): tables written here read the same there, and tables
// written there read the same here, in both code pages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dbf/dbf_table.h"
#include "file_bytes.h"
#include "python_dbf.h"
#include "text/utf8_cp1251.h"

namespace fs = std::filesystem;
using namespace norvik::dbf;
using norvik::test::Slurp;
using norvik::test::Spit;

namespace {

// Moves tables both ways between norvik::dbf::Table and other DBF implementations, and checks that
// the two sides read the same. Each side's view becomes a Listing: ReadHere builds one from Table,
// and Python parses one from the script's output, so whole tables compare with ==. The tests also
// compare the local reading with literal values, since two readers could agree on a wrong one.
// SetUp skips a test when the Python module cannot be imported, and gives the others a directory
// of their own.
const char* kPython = "/usr/bin/python3";

// Test texts are cp1251 literals; listings are UTF-8.
std::string U(const std::string& cp1251) { return norvik::Cp1251ToUtf8(cp1251); }

std::string Script() {
  return std::string(NORVIK_SOURCE_DIR) + "/tests/support/dbf_python/dbf_interop.py";
}

// Keeps a record on one line with raw tabs only between fields; a memo holding CRLF would
// otherwise split in Python()'s getline loop. The backslash is doubled so that a real line feed
// and a typed \n stay different. Working byte by byte is fine for UTF-8, whose multibyte
// characters contain no ASCII bytes.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out;
}

// A table as a listing: the field lines and the record lines of the script, UTF-8.
struct Listing {
  std::vector<std::string> fields;  // "NAME C 20 0"
  std::vector<std::string> records;  // values joined by tabs, escaped
  // Compares both vectors in order, so a changed field length fails as surely as a changed value.
  bool operator==(const Listing&) const = default;
};

// GoogleTest finds this through the argument's namespace and uses it to print both listings when
// EXPECT_EQ fails.
std::ostream& operator<<(std::ostream& os, const Listing& l) {
  for (const auto& f : l.fields) os << "\n  F " << f;
  for (const auto& r : l.records) os << "\n  R " << r;
  return os;
}

// What this layer sees in the table.
Listing ReadHere(const std::string& path, CodePage cp) {
  Listing l;
  Table t;
  // Read-only, so that taking the listing cannot alter the file the script reads next.
  t.Open(path, cp, /*read_only=*/true);
  // The enum's value is the type letter itself, which gives lines such as QTY N 8 2.
  for (const FieldDef& d : t.Fields())
    l.fields.push_back(d.name + " " + static_cast<char>(d.type) + " " + std::to_string(d.length) +
                       " " + std::to_string(d.decimals));
  for (t.First(); !t.Eof(); t.Next()) {
    std::string rec;
    // AsString gives cp1251 whatever the table's page is, so one conversion serves both pages.
    for (int i = 0; i < t.FieldCount(); ++i)
      rec += (i ? "\t" : "") + Escape(norvik::Cp1251ToUtf8(t.FieldAt(i).AsString()));
    l.records.push_back(rec);
  }
  return l;
}

class DbfInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string probe = std::string(kPython) + " -c 'import dbf' >/dev/null 2>&1";
    // A missing interpreter and a missing module both give a nonzero status. The skip leaves SetUp
    // at once, before dir_ is set, and the test body does not run.
    if (std::system(probe.c_str()) != 0)
      GTEST_SKIP() << kPython << " lacks the dbf module (Debian package python3-dbf); "
                   << "the interop tests need it";
    dir_ = fs::temp_directory_path() /
           ("norvik_dbfpy_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // TearDown runs even after a skip, when dir_ is still empty.
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::string P(const std::string& name) const { return (dir_ / name).string(); }

  // Runs the script; its output as a listing.
  Listing Python(const std::string& args) {
    std::string out = P("py.out"), err = P("py.err");
    std::string cmd =
        std::string(kPython) + " '" + Script() + "' " + args + " >'" + out + "' 2>'" + err + "'";
    int rc = std::system(cmd.c_str());
    std::ifstream e(err);
    std::stringstream es;
    es << e.rdbuf();
    // EXPECT and not ASSERT, because ASSERT needs a void function. After a failure the listing is
    // still built from whatever was printed.
    EXPECT_EQ(rc, 0) << cmd << "\n" << es.str();
    Listing l;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("F\t", 0) == 0) {
        // Turns F, NAME, C, 20, 0 separated by tabs into NAME C 20 0, the form ReadHere writes.
        std::string f = line.substr(2);
        for (char& c : f)
          if (c == '\t') c = ' ';
        l.fields.push_back(f);
      } else if (line.rfind("R\t", 0) == 0) {
        l.records.push_back(line.substr(2));
      } else if (line == "R") {
        // A record line without a tab still counts as a record, so the totals stay comparable.
        l.records.push_back("");
      }
    }
    return l;
  }

  fs::path dir_;
};

struct Page {
  CodePage cp;
  const char* python_name;
};
const Page kPages[] = {{CodePage::k866, "cp866"}, {CodePage::k1251, "cp1251"}};

TEST_F(DbfInterop, TablesWrittenHereReadTheSameThere) {
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.python_name);
    std::string p = P(std::string("ours_") + page.python_name + ".dbf");
    const char* rows[][6] = {
        {"ИВАНОВ Пётр", "12.5", "7", "-1.25", "T", "20240229"},
        {"ул. Ёлочная, д.№5", "-9999.99", "-9999", "0", "F", "19991231"},
        {"", "", "", "", "", ""},
        {"  пробелы, «Ђ»", "0.004", "0", "1e3", "?", "19000101"},
    };
    {
      Table t;
      t.Create(p,
               {{"NAME", FieldType::kChar, 20, 0, 0},
                {"QTY", FieldType::kNumeric, 8, 2, 0},
                {"CNT", FieldType::kNumeric, 5, 0, 0},
                {"RATE", FieldType::kFloat, 10, 3, 0},
                {"OK", FieldType::kLogical, 1, 0, 0},
                {"DT", FieldType::kDate, 8, 0, 0}},
               page.cp);
      for (auto& r : rows) {
        t.Append();
        for (int i = 0; i < 6; ++i) t.FieldAt(i).SetString(r[i]);
        t.Post();
      }
      t.Close();
      // And one record changed in place, as the runs do.
      t.Open(p, page.cp);
      // Open leaves the table on its first record, so one Next() reaches the second.
      t.Next();
      t.Edit();
      // Only NAME and CNT are set; the check of record 1 below shows that the other fields keep
      // their values through Edit and Post.
      t.FieldByName("NAME").SetString("ИЗМЕНЁН");
      t.FieldByName("CNT").SetInteger(42);
      t.Post();
    }
    Listing here = ReadHere(p, page.cp);
    ASSERT_EQ(here.records.size(), 4u);
    EXPECT_EQ(here.records[1], U("ИЗМЕНЁН\t-9999.99\t42\t0.000\tF\t19991231"));
    // cp866 lacks the two guillemets and Ђ, so each is stored as a question mark, while cp1251
    // keeps them. In both pages 0.004 is rounded to 0.00, 1e3 is written as 1000.000, and the
    // logical ? reads as empty.
    EXPECT_EQ(here.records[3],
              U(page.cp == CodePage::k866 ? "  пробелы, ???\t0.00\t0\t1000.000\t\t19000101"
                                          : "  пробелы, «Ђ»\t0.00\t0\t1000.000\t\t19000101"));
    EXPECT_EQ(Python("read '" + p + "'"), here);
  }
}

TEST_F(DbfInterop, TablesWrittenThereReadTheSameHere) {
  // At over 600 bytes this memo does not fit in one 512-byte dBase III memo block.
  const std::string long_memo = std::string(600, 'ж') + "\r\nконец";
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.python_name);
    std::string p = P(std::string("theirs_") + page.python_name + ".dbf");
    std::string input = P("input.txt");
    std::ofstream s(input);
    // The script's input: the code page, an F line for each field, then the records, R for a live
    // one and D for a deleted one.
    s << page.python_name << "\n"
      << "F\tNAME\tC\t20\t0\nF\tQTY\tN\t8\t2\nF\tCNT\tN\t5\t0\nF\tRATE\tF\t10\t3\n"
      << "F\tOK\tL\t1\t0\nF\tDT\tD\t8\t0\nF\tNOTE\tM\t10\t0\n";
    // Already UTF-8 and escaped, so the same strings serve as the script's input and as the
    // expected listing.
    std::vector<std::string> kept = {
        U("ИВАНОВ Пётр\t12.50\t7\t-1.250\tT\t20240229\tПервая строка\\r\\nвторая"),
        "\t\t\t\t\t\t",
        U("Ёё№\t-999.99\t-9999\t0.000\tF\t19991231\t" + Escape(long_memo)),
    };
    // The deleted record lies between two live ones, so both the listing and the edits below have
    // to step over it.
    s << "R\t" << kept[0] << "\n"
      << "D\t" << U("удалена\t1.00\t1\t1.000\tF\t20000101\tудалена") << "\n"
      << "R\t" << kept[1] << "\n"
      << "R\t" << kept[2] << "\n";
    // Flushes the input before the script opens it.
    s.close();
    Python("write '" + p + "' '" + input + "'");

    Listing here = ReadHere(p, page.cp);
    EXPECT_EQ(here.fields,
              (std::vector<std::string>{"NAME C 20 0", "QTY N 8 2", "CNT N 5 0", "RATE F 10 3",
                                        "OK L 1 0", "DT D 8 0", "NOTE M 10 0"}));
    EXPECT_EQ(here.records, kept);

    // Changed here (in place and appended, memos too: longer, shorter, emptied, new), then
    // read there again.
    {
      Table t;
      t.Open(p, page.cp);
      t.Edit();
      t.FieldByName("NAME").SetString("Правка №1");
      t.FieldByName("QTY").SetString("-0.5");
      t.FieldByName("NOTE").SetString(long_memo + " и ещё");
      t.Post();
      // Passes over the deleted record and lands on the empty one, kept[1].
      t.Next();
      t.Edit();
      t.FieldByName("NOTE").SetString("была пустой");
      t.Post();
      t.Next();
      t.Edit();
      t.FieldByName("NOTE").SetString("");
      t.Post();
      // QTY, CNT and RATE are left unset here and must read back as blank, not as 0.
      t.Append();
      t.FieldByName("NAME").SetString("добавлена");
      t.FieldByName("DT").SetString("20250101");
      t.FieldByName("OK").SetString("F");
      t.FieldByName("NOTE").SetString("в новой");
      t.Post();
    }
    here = ReadHere(p, page.cp);
    ASSERT_EQ(here.records.size(), 4u);
    EXPECT_EQ(here.records[0].substr(0, here.records[0].find("\tT\t")),
              U("Правка №1\t-0.50\t7\t-1.250"));
    // The last raw tab is the one before NOTE, because tabs inside a value are escaped. The OK and
    // DT columns between the two parts are covered by the comparison with the script.
    EXPECT_EQ(here.records[0].substr(here.records[0].rfind('\t') + 1),
              U(Escape(long_memo + " и ещё")));
    EXPECT_EQ(here.records[1], U("\t\t\t\t\t\tбыла пустой"));
    EXPECT_EQ(here.records[2], U("Ёё№\t-999.99\t-9999\t0.000\tF\t19991231\t"));
    EXPECT_EQ(here.records[3], U("добавлена\t\t\t\tF\t20250101\tв новой"));
    EXPECT_EQ(Python("read '" + p + "'"), here);
  }
}

// A memo table made here (dBase III with its .dbt) reads the same there.
TEST_F(DbfInterop, MemoTablesMadeHereReadTheSameThere) {
  const std::string p = P("memo_ours.dbf");
  {
    // The inner block destroys the Table before the file is opened again for reading.
    Table t;
    t.Create(p, {{"KEY", FieldType::kChar, 4, 0, 0}, {"NOTE", FieldType::kMemo, 10, 0, 0}});
    for (const char* note : {"первая\r\nстрока", "", "третья"}) {
      t.Append();
      t.FieldByName("KEY").SetString("К");
      t.FieldByName("NOTE").SetString(note);
      t.Post();
    }
  }
  // Create was given no code page; the text reads back right as cp866, which shows the default.
  const Listing here = ReadHere(p, CodePage::k866);
  EXPECT_EQ(here.records,
            (std::vector<std::string>{U("К\tпервая\\r\\nстрока"), U("К\t"), U("К\tтретья")}));
  EXPECT_EQ(Python("read '" + p + "'"), here);
}

// A FoxPro table python3-dbf made (memos in .fpt), its memos rewritten here, read there.
TEST_F(DbfInterop, FoxProMemosWrittenHereReadTheSameThere) {
  const std::string p = P("fox.dbf"), input = P("fox.txt");
  {
    std::ofstream s(input);
    s << "cp866\nF\tKEY\tC\t4\t0\nF\tNOTE\tM\t10\t0\n"
      << "R\tA\t" << U("старое") << "\nR\tB\t\nR\tC\tgone\n";
  }
  // The extra fp argument asks the script for a FoxPro table.
  Python("write '" + p + "' '" + input + "' fp");
  {
    Table t;
    t.Open(p);
    EXPECT_EQ(t.FieldByName("NOTE").AsString(), "старое");
    t.Edit();
    // 306 bytes take the place of 6, so the new memo cannot fit where the old text was.
    t.FieldByName("NOTE").SetString(std::string(300, 'Ы') + " конец");
    t.Post();
    t.Next();
    t.Edit();
    t.FieldByName("NOTE").SetString("была пустой");
    t.Post();
    t.Next();
    t.Edit();
    t.FieldByName("NOTE").SetString("");
    t.Post();
  }
  const Listing here = ReadHere(p, CodePage::k866);
  EXPECT_EQ(here.records, (std::vector<std::string>{U("A\t" + std::string(300, 'Ы') + " конец"),
                                                    U("B\tбыла пустой"), "C\t"}));
  EXPECT_EQ(Python("read '" + p + "'"), here);
}

// dBase IV memo files, which python3-dbf does not read: a table Perl's XBase made, its
// memos rewritten here, read back by XBase.
TEST_F(DbfInterop, DbaseIvMemosWrittenHereReadTheSameInXBase) {
  // SetUp has already asked for Python, so this test runs only where both it and Perl's XBase are
  // installed.
  if (!norvik::test::HavePerlXBase())
    GTEST_SKIP() << "Perl lacks XBase (Debian package libdbd-xbase-perl)";
  const std::string p = P("memo4.dbf");
  // The program is in single quotes so that the shell leaves its $ names alone; the path arrives
  // as $ARGV[0].
  const std::string make =
      "perl -MXBase -e 'my $t = XBase->create(name => $ARGV[0], field_names => [\"KEY\", "
      "\"NOTE\"], "
      "field_types => [\"C\", \"M\"], field_lengths => [4, 10], field_decimals => [0, 0], version "
      "=> 4) "
      "or die XBase->errstr; $t->set_record(0, \"A\", \"old one\"); $t->set_record(1, \"B\", \"old "
      "two\"); "
      "$t->set_record(2, \"C\", \"\"); $t->close' '" +
      p + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  // XBase marks the table 0x84; dBase IV itself writes 0x8B for a table with memos.
  std::string b = Slurp(p);
  b[0] = static_cast<char>(0x8B);
  Spit(p, b);
  {
    Table t;
    t.Open(p);
    EXPECT_EQ(t.FieldByName("NOTE").AsString(), "old one");
    t.Edit();
    // 707 bytes replace the 7 of the old memo; the next two records cover emptying a memo and
    // filling an empty one.
    t.FieldByName("NOTE").SetString(std::string(700, 'Щ') + "\r\nконец");
    t.Post();
    t.Next();
    t.Edit();
    t.FieldByName("NOTE").SetString("");
    t.Post();
    t.Next();
    t.Edit();
    t.FieldByName("NOTE").SetString("новая");
    t.Post();
  }
  const Listing here = ReadHere(p, CodePage::k866);
  EXPECT_EQ(here.records,
            (std::vector<std::string>{U("A\t" + std::string(700, 'Щ') + "\\r\\nконец"), "B\t",
                                      U("C\tновая")}));
  // Only the records are compared here, as PerlRecords gives no field lines.
  EXPECT_EQ(norvik::test::PerlRecords(p), here.records);
}

}  // namespace
