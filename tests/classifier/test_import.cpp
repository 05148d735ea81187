// The KLADR importer on a tiny classifier written as DBF files by the test: what lands in
// every table, and how missing or damaged input is refused without leaving a database.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "classifier/fb/connection.h"
#include "classifier/fb/query.h"
#include "classifier/import/kladr_import.h"
#include "classifier/import/sample_dbf.h"
#include "classifier/import/type_words.h"
#include "dbf/dbf_table.h"
#include "text/text_routines.h"

namespace norvik::classifier {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

// Returns a fresh empty folder. The process id keeps parallel runs apart and the static counter
// keeps calls within one process apart, so two calls with the same tag still differ. remove_all
// clears what an earlier process with the same id may have left. The caller deletes the folder
// when it is done.
fs::path NewTempDir(const std::string& tag) {
  static int n = 0;
  fs::path p = fs::temp_directory_path() / ("norvik-import-" + tag + "-" +
                                            std::to_string(getpid()) + "-" + std::to_string(++n));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// UTF-8 text whatever the execution character set (the sample files are UTF-8).
std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// The comparison is exact, so callers pass the upper-case file name even when the file on disk is
// to get a lower-case one. An unknown name throws rather than yielding an empty field list.
const KladrTableLayout& Layout(const std::string& dbf_file) {
  for (const KladrTableLayout& l : KladrLayouts())
    if (l.dbf_file == dbf_file) return l;
  throw std::runtime_error("no layout " + dbf_file);
}

// Writes rows (cp1251 field values in the layout's order) as a code page 866 DBF.
void WriteTable(const fs::path& dir, const std::string& layout, const Rows& rows,
                const std::string& file_name = {}) {
  dbf::Table t;
  // The layout name selects the fields and file_name only the name on disk, which lets the tests
  // write a STREET.DBF layout into street.dbf.
  t.Create((dir / (file_name.empty() ? layout : file_name)).string(), Layout(layout).fields,
           dbf::CodePage::k866, true);
  for (const auto& r : rows) {
    t.Append();
    // Values go in by position, so a row must follow the field order of its layout. A row shorter
    // than the layout leaves its last fields as Append made them.
    for (size_t i = 0; i < r.size(); ++i) t.FieldAt(int(i)).SetString(r[i]);
    t.Post();
  }
  t.Close();
}

// LEVEL, SCNAME, SOCRNAME, KOD_T_ST. The twelve rows hold ten distinct abbreviations, since "г"
// stands at levels 3 and 4 and "п" at 4 and 5; the tests on types count on that ten.
const Rows kSocrbase = {
    {"1", "обл", "Область", "105"},  {"1", "Респ", "Республика", "106"},
    {"2", "р-н", "Район", "201"},    {"3", "г", "Город", "301"},
    {"4", "г", "Город", "405"},      {"4", "д", "Деревня", "406"},
    {"4", "пос", "Поселок", "422"},  // the full name of two abbreviations
    {"4", "п", "Поселок", "421"},    {"5", "ул", "Улица", "529"},
    {"5", "пер", "Переулок", "514"}, {"5", "п", "Поселок", "548"},
    {"6", "ДОМ", "Дом", "601"},
};
// NAME, SOCR, CODE, INDEX, GNINMB, UNO, OCATD, STATUS
const Rows kKladr = {
    {"Владимирская", "обл", "3300000000000", "", "3300", "", "17000000000", "0"},
    {"Александровский", "р-н", "3300200000000", "601650", "", "", "17205000000", "0"},
    {"Александров", "г", "3300200100000", "601650", "", "", "17205501000", "1"},
    {"Старое Имя", "г", "3300200100051", "601650", "", "", "17205501000", "1"},  // renamed
    {"Ёлкино", "д", "3300200000100", "601660", "", "", "", ""},  // no OKATO
    {"Ясный", "п", "3300200000200", "", "", "", "", ""},
    {"Безымянный", "г", "3300000200000", "", "", "", "17400000000", ""},  // no index
    {"Татарстан", "Респ", "1600000000000", "", "", "", "92000000000", "0"},
    {"Казань", "г", "1600000100000", "420000", "", "", "92401000000", "2"},
    {"Казань-Дубль", "г", "1600000100000", "420000", "", "", "92401000000", "2"},  // same code
};
// NAME, SOCR, CODE, INDEX, GNINMB, UNO, OCATD
const Rows kStreet = {
    {"Ленина", "ул", "33002001000000100", "601650", "", "", "17205501000"},
    {"Мира", "ул", "33002001000000200", "", "", "", ""},
    {"Советский б.", "пер", "33002001000000300", "601651", "", "", ""},
    {"1-я Ёлочная", "ул", "33002001000000400", "", "", "", ""},
    {"Сталина", "ул", "33002001000000551", "601650", "", "", ""},  // renamed
    {"Полевая", "ул", "33002000001000100", "", "", "", ""},
    {"Ленина", "ул", "16000001000000100", "420015", "", "", "92401000000"},
};
// NAME, KORP, SOCR, CODE, INDEX, GNINMB, UNO, OCATD
const Rows kDoma = {
    {"1,3,5", "", "ДОМ", "3300200100000020001", "601653", "", "", ""},
    {"Н(7-15)", "", "ДОМ", "3300200100000020002", "601657", "", "", ""},
    {"2", "", "ДОМ", "3300200100000050001", "601699", "", "", ""},  // street not actual
    {"Ч(2-10)", "", "ДОМ", "1600000100000010001", "420099", "", "", ""},
};

// Writes the whole set into dir, creating the folder if needed. The counts and ranges expected
// further down are worked out by hand from these rows, so a change to a row must be carried into
// those tables.
void WriteTinySet(const fs::path& dir, bool lower_case_names = false, bool with_doma = true) {
  fs::create_directories(dir);
  auto name = [&](const std::string& n) {
    std::string s = n;
    // Lowers just the name on disk; the layout is still looked up by the upper-case name passed
    // beside it.
    if (lower_case_names)
      for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  WriteTable(dir, "SOCRBASE.DBF", kSocrbase, name("SOCRBASE.DBF"));
  WriteTable(dir, "KLADR.DBF", kKladr, name("KLADR.DBF"));
  WriteTable(dir, "STREET.DBF", kStreet, name("STREET.DBF"));
  if (with_doma) WriteTable(dir, "DOMA.DBF", kDoma, name("DOMA.DBF"));
}

// Key of an object: the five parts of its code from region down to street, 0 where a part is not
// used. The defaulted comparison orders by region first, which std::map needs, and also supplies
// the equality that EXPECT_EQ uses on vectors and maps of codes.
struct Codes {
  int r, d, t, p, s;
  auto operator<=>(const Codes&) const = default;
};
// GoogleTest finds this by argument-dependent lookup and prints a failing code as (33,2,1,0,1)
// instead of raw bytes.
void PrintTo(const Codes& c, std::ostream* os) {
  *os << "(" << c.r << "," << c.d << "," << c.t << "," << c.p << "," << c.s << ")";
}

// A CLADR2 row with its name and type already joined in. idx and idxmax bound the postal indexes
// found at or below the object and are both 0 when there are none; indx is the object's own index
// or, failing that, one taken from an object above it.
struct Cladr {
  std::string name, socr;
  int idx, idxmax, status, lvl, indx;
};

class Database {
 public:
  // The read transaction started here stays open as long as the object lives and serves all
  // queries made through conn. Destroy the object before deleting or replacing the database file.
  explicit Database(const std::string& path) {
    fb::ConnectParams p;
    p.database = path;
    p.user = "SYSDBA";
    conn.Open(p);
    conn.StartReadTransaction();
  }
  // Reads all objects into a map by code. The joins are inner, so an object whose name or type row
  // were missing would drop out, and two rows with one code would collapse into one; the check for
  // 14 entries catches either.
  std::map<Codes, Cladr> Objects() {
    fb::Query q(conn);
    q.SetSQL(
        "SELECT A.CODREG, A.CODDISTR, A.CODTOWN, A.CODPUNKT, A.CODSTREET, N.NAME, S.SOCR, "
        "A.IDX, A.IDXMAX, A.STATUS, A.LVL, A.INDX FROM CLADR2 A "
        "JOIN CLNAME N ON N.IDN = A.IDN JOIN CLSOCR S ON S.IDS = A.IDS");
    std::map<Codes, Cladr> out;
    // Query columns are numbered from 1: five code parts, name, type, then the five numbers in the
    // order of Cladr's members. A change to the SELECT list must be matched here.
    for (q.Execute(); !q.Eof(); q.Next())
      out[{q.Int(1), q.Int(2), q.Int(3), q.Int(4), q.Int(5)}] =
          Cladr{q.Str(6), q.Str(7), q.Int(8), q.Int(9), q.Int(10), q.Int(11), q.Int(12)};
    return out;
  }
  // Returns the first column of the result as text, numbers included, which is why counts are
  // compared with strings such as "13".
  std::vector<std::string> Column(const std::string& sql) {
    fb::Query q(conn);
    q.SetSQL(sql);
    std::vector<std::string> out;
    for (q.Execute(); !q.Eof(); q.Next()) out.push_back(q.Str(1));
    return out;
  }
  // Public so that tests can prepare their own queries with parameters on the same connection.
  fb::Connection conn;
};

// One import of the tiny set shared by the tests that only read it.
class TinyImport : public ::testing::Test {
 protected:
  // Runs once for the suite, so the import is paid for once. The steps depend on each other: the
  // engine configuration is set first, the source files exist before the import, and the database
  // is opened only after ImportKladr has produced it.
  static void SetUpTestSuite() {
    fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
    dir_ = NewTempDir("tiny");
    WriteTinySet(dir_ / "kladr");
    ImportOptions opt;
    opt.kladr_dir = (dir_ / "kladr").string();
    opt.out_path = (dir_ / "cladr.fdb").string();
    counts_ = ImportKladr(opt);
    db_ = std::make_unique<Database>(opt.out_path);
    objects_ = db_->Objects();
  }
  static void TearDownTestSuite() {
    // Drops the connection before the folder holding its database file is removed.
    db_.reset();
    fs::remove_all(dir_);
  }
  // Static because GoogleTest builds a new fixture object for each test, while these must outlive
  // them all. The tests of this suite must leave them unchanged, or the results would depend on
  // the order of running.
  static inline fs::path dir_;
  static inline ImportCounts counts_;
  static inline std::unique_ptr<Database> db_;
  static inline std::map<Codes, Cladr> objects_;
};

TEST_F(TinyImport, CountsOfWhatWasLoadedAndSkipped) {
  // Ten KLADR rows less "Старое Имя", whose code ends in 51, and less the second row with Казань's
  // code leave 8.
  EXPECT_EQ(counts_.objects, 8);
  // Seven street rows less "Сталина", whose code also ends in 51; these two rows make up the
  // historical count.
  EXPECT_EQ(counts_.streets, 6);
  EXPECT_EQ(counts_.houses, 3);
  // The house row with index 601699 belongs to street 0005, which has no actual row. It is counted
  // here and its index must not widen a range.
  EXPECT_EQ(counts_.orphan_houses, 1);
  EXPECT_EQ(counts_.historical, 2);
  EXPECT_EQ(counts_.duplicates, 1);
  // The 14 objects need 13 names because ЛЕНИНА occurs in two towns and is stored once.
  EXPECT_EQ(counts_.names, 13);
  EXPECT_EQ(counts_.types, 10);
  // Six KLADR objects and two streets carry an OCATD value; skipped rows do not count.
  EXPECT_EQ(counts_.okato, 8);
  EXPECT_EQ(objects_.size(), 14u);
}

// The classifier is reference data: the finished database refuses every change, and its
// writes, when it is made writable again, are synchronous.
TEST_F(TinyImport, TheFinishedDatabaseIsReadOnly) {
  // Joins the two flags into one column, since Column reads only the first.
  EXPECT_EQ(db_->Column("SELECT MON$READ_ONLY || ',' || MON$FORCED_WRITES FROM MON$DATABASE"),
            std::vector<std::string>{"1,1"});
  // Sets the column to itself, so the statement would change no data even if it were accepted;
  // what is tested is the refusal.
  EXPECT_THROW(db_->conn.ExecuteImmediate("UPDATE CLNAME SET NAME = NAME"), fb::Error);
  EXPECT_EQ(db_->Column("SELECT COUNT(*) FROM CLNAME"), std::vector<std::string>{"13"});
}

// The table lists all 14 objects, and the size check in the counts test rules out extra ones.
// Level is the position of the last non-zero code part: {33, 0, 2, 0, 0} is level 3 although it
// has no district.
TEST_F(TinyImport, EveryObjectWithItsRangeLevelStatusAndIndex) {
  struct Expect {
    Codes c;
    const char* name;
    const char* socr;
    int idx, idxmax, status, lvl, indx;
  };
  // A range joins the object's own index with those below it. Александров starts with 601650,
  // Советский б. adds 601651 and the houses of Мира 601653 and 601657, giving 601650 to 601657. An
  // inherited index fills only the last column: Ясный has no range but takes 601650 from its
  // district. A blank STATUS reads as 0.
  const Expect table[] = {
      {{33, 0, 0, 0, 0}, "ВЛАДИМИРСКАЯ", "ОБЛ", 601650, 601660, 0, 1, 0},
      {{33, 2, 0, 0, 0}, "АЛЕКСАНДРОВСКИЙ", "Р-Н", 601650, 601660, 0, 2, 601650},
      {{33, 2, 1, 0, 0}, "АЛЕКСАНДРОВ", "Г", 601650, 601657, 1, 3, 601650},
      {{33, 2, 1, 0, 1}, "ЛЕНИНА", "УЛ", 601650, 601650, 0, 5, 601650},
      {{33, 2, 1, 0, 2}, "МИРА", "УЛ", 601653, 601657, 0, 5, 601650},  // from its houses
      {{33, 2, 1, 0, 3}, "СОВЕТСКИЙ Б.", "ПЕР", 601651, 601651, 0, 5, 601651},
      {{33, 2, 1, 0, 4}, "1-Я ЕЛОЧНАЯ", "УЛ", 0, 0, 0, 5, 601650},
      {{33, 2, 0, 1, 0}, "ЕЛКИНО", "Д", 601660, 601660, 0, 4, 601660},
      {{33, 2, 0, 1, 1}, "ПОЛЕВАЯ", "УЛ", 0, 0, 0, 5, 601660},
      {{33, 2, 0, 2, 0}, "ЯСНЫЙ", "П", 0, 0, 0, 4, 601650},
      {{33, 0, 2, 0, 0}, "БЕЗЫМЯННЫЙ", "Г", 0, 0, 0, 3, 0},
      {{16, 0, 0, 0, 0}, "ТАТАРСТАН", "РЕСП", 420000, 420099, 0, 1, 0},
      {{16, 0, 1, 0, 0}, "КАЗАНЬ", "Г", 420000, 420099, 2, 3, 420000},
      {{16, 0, 1, 0, 1}, "ЛЕНИНА", "УЛ", 420015, 420099, 0, 5, 420015},
  };
  for (const Expect& e : table) {
    SCOPED_TRACE(e.name);
    auto it = objects_.find(e.c);
    // ASSERT rather than EXPECT, because the iterator is dereferenced next.
    ASSERT_NE(it, objects_.end());
    const Cladr& o = it->second;
    EXPECT_EQ(o.name, e.name);
    EXPECT_EQ(o.socr, e.socr);
    EXPECT_EQ(o.idx, e.idx);
    EXPECT_EQ(o.idxmax, e.idxmax);
    EXPECT_EQ(o.status, e.status);
    EXPECT_EQ(o.lvl, e.lvl);
    EXPECT_EQ(o.indx, e.indx);
  }
}

// Compares each ranged object with just its nearest existing ancestor; containment in higher ones
// then follows step by step. For Мира, {33, 2, 1, 0, 2}, level 4 is skipped as 0, and level 3
// gives the town, whose 601650 to 601657 covers 601653 to 601657.
TEST_F(TinyImport, RangesNestInTheNearestObjectAbove) {
  for (const auto& [c, o] : objects_) {
    // Objects without any index have the range 0 to 0, which lies in no real range.
    if (o.idxmax == 0) continue;
    std::array<int, 5> code = {c.r, c.d, c.t, c.p, c.s};
    for (int l = o.lvl - 1; l >= 1; --l) {
      if (code[l - 1] == 0) continue;
      // Keeps the first l code parts and leaves the rest 0, which is the key of the ancestor at
      // level l.
      std::array<int, 5> up{};
      for (int k = 0; k < l; ++k) up[k] = code[k];
      auto it = objects_.find({up[0], up[1], up[2], up[3], up[4]});
      // A code part can be set without an object of that code being present; the search then goes
      // one level higher.
      if (it == objects_.end()) continue;
      EXPECT_LE(it->second.idx, o.idx) << o.name;
      EXPECT_GE(it->second.idxmax, o.idxmax) << o.name;
      break;
    }
  }
}

TEST_F(TinyImport, OnlyActualRowsAndEachNameOnce) {
  std::vector<std::string> names = db_->Column("SELECT NAME FROM CLNAME");
  std::set<std::string> distinct(names.begin(), names.end());
  EXPECT_EQ(distinct.size(), names.size());
  for (const char* gone : {"СТАРОЕ ИМЯ", "СТАЛИНА", "КАЗАНЬ-ДУБЛЬ"})
    EXPECT_EQ(distinct.count(gone), 0u) << gone;
  EXPECT_EQ(distinct.count("ЛЕНИНА"), 1u);
  // Both streets called Ленина must point to the one name row. The subquery also needs the name to
  // be unique, since it may return only a single value.
  EXPECT_EQ(db_->Column("SELECT IDN FROM CLADR2 A WHERE A.IDN = (SELECT IDN FROM CLNAME "
                        "WHERE NAME = 'ЛЕНИНА')")
                .size(),
            2u);
  // Upper case as the tokenizers make it: no lower-case letter, no Ё.
  for (const std::string& n : names) {
    // A name already in upper case is unchanged by UpperCyr. The search after it looks for the
    // cp1251 bytes of Ё and ё, so Ёлкино must have been stored as ЕЛКИНО.
    EXPECT_EQ(UpperCyr(n), n);
    EXPECT_EQ(n.find_first_of("\xA8\xB8"), std::string::npos) << n;
  }
}

TEST_F(TinyImport, TypesAbbreviationsAndVariants) {
  // One row per distinct SCNAME, whatever the levels it is used at.
  std::vector<std::string> socr = db_->Column("SELECT SOCR FROM CLSOCR");
  ASSERT_EQ(socr.size(), 10u);
  std::set<std::string> s(socr.begin(), socr.end());
  EXPECT_EQ(
      s, (std::set<std::string>{"Г", "Д", "ДОМ", "П", "ПОС", "ПЕР", "Р-Н", "РЕСП", "УЛ", "ОБЛ"}));

  fb::Query q(db_->conn);
  // With the LEFT JOIN a variant pointing to a missing type still returns a row and fails the
  // comparison, instead of passing for a word that is no type.
  q.SetSQL(
      "SELECT B.IDS, S.SOCR FROM CLABBR B LEFT JOIN CLSOCR S ON S.IDS = B.IDS WHERE B.SOCR = ?");
  struct Form {
    const char* text;
    const char* socr;  // "" = not a type word
  };
  // Each form is looked up by its exact text. ПОСЕЛОК is the full name of both ПОС and П and may
  // lead to one type only: П has an object, Ясный, while ПОС has none, so П wins.
  const Form forms[] = {
      {"ОБЛ", "ОБЛ"},
      {"ОБЛАСТЬ", "ОБЛ"},
      {"Р-Н", "Р-Н"},
      {"РАЙОН", "Р-Н"},
      {"Р-ОН", "Р-Н"},
      {"Г", "Г"},
      {"ГОР", "Г"},
      {"ГОРОД", "Г"},
      {"Д", "Д"},
      {"ДЕР", "Д"},
      {"ДЕРЕВНЯ", "Д"},
      {"П", "П"},
      {"ПОС", "ПОС"},  // an abbreviation stands for itself
      {"ПОСЕЛОК", "П"},  // of ПОС and П, the type with more objects   {"УЛ", "УЛ"},     {"УЛИЦА",
                         // "УЛ"},
      {"ПЕРЕУЛОК", "ПЕР"},
      {"РЕСП", "РЕСП"},
      {"РЕСПУБЛИКА", "РЕСП"},
      {"ДОМ", ""},  // a house type, and a reserved word
      {"ПР-КТ", ""},  // no such type in this SOCRBASE
  };
  for (const Form& f : forms) {
    q.SetParam(1, std::string_view(f.text));
    q.Execute();
    if (*f.socr == 0) {
      EXPECT_TRUE(q.Eof()) << f.text;
    } else {
      ASSERT_FALSE(q.Eof()) << f.text;
      EXPECT_EQ(q.Str(2), f.socr) << f.text;
    }
    // Only the first row was looked at, so the cursor may still be open; it is closed before the
    // next form is bound and the query runs again.
    q.Close();
  }
}

TEST_F(TinyImport, ReservedWordsThenTheWordsOfTheNames) {
  fb::Query q(db_->conn);
  q.SetSQL("SELECT IDW, WRD FROM CLWORDS ORDER BY IDW");
  std::vector<std::string> reserved;
  std::set<std::string> words;
  for (q.Execute(); !q.Eof(); q.Next()) {
    // Ids below kFirstNameWordId belong to the fixed words, the rest to words taken from names.
    // Reading in id order lets the next line check that the fixed ids run 1, 2, 3 and so on
    // without a gap.
    if (q.Int(1) < kFirstNameWordId) {
      EXPECT_EQ(q.Int(1), int(reserved.size()) + 1);
      reserved.push_back(q.Str(2));
    } else {
      words.insert(q.Str(2));
    }
  }
  // The trailing-blank trim of the layer makes " " read back as "".
  ASSERT_EQ(reserved.size(), 24u);
  // Both order and spelling matter here, because the position in this list plus one is the word's
  // id.
  const std::vector<std::string> want = {
      "",    ",",        ".",   ";",        "-",        "/",      "(",    ")",
      "№",   "N",        "ДОМ", "КВ",       "КВАРТИРА", "КОМ",    "КОРП", "КОРПУС",
      "СТР", "СТРОЕНИЕ", "ВЛД", "ВЛАДЕНИЕ", "ОФИС",     "РОССИЯ", "РФ",   "ИНДЕКС"};
  EXPECT_EQ(reserved, want);
  EXPECT_EQ(db_->Column("SELECT IDW FROM CLWORDS WHERE WRD = ' '"), std::vector<std::string>{"1"});
  // Letter and digit tokens of the names; punctuation is not a word.
  for (const char* w : {"1", "Я", "ЕЛОЧНАЯ", "СОВЕТСКИЙ", "Б", "ЛЕНИНА", "ВЛАДИМИРСКАЯ"})
    EXPECT_EQ(words.count(w), 1u) << w;
  // The name 1-Я ЕЛОЧНАЯ is split at the hyphen and the blank into 1, Я and ЕЛОЧНАЯ, so neither
  // the joined form nor the hyphen may turn up as a word from a name.
  for (const char* w : {"-", ".", "1-Я", "Б.", "СОВЕТСКИЙ Б."}) EXPECT_EQ(words.count(w), 0u) << w;

  // WLIST: the words of "1-Я ЕЛОЧНАЯ", each once.
  EXPECT_EQ(db_->Column("SELECT W.WRD FROM WLIST L JOIN CLWORDS W ON W.IDW = L.IDW "
                        "JOIN CLNAME N ON N.IDN = L.IDN WHERE N.NAME = '1-Я ЕЛОЧНАЯ' "
                        "ORDER BY W.WRD"),
            (std::vector<std::string>{"1", "ЕЛОЧНАЯ", "Я"}));
}

TEST_F(TinyImport, OkatoOfEveryObjectThatHasOne) {
  fb::Query q(db_->conn);
  q.SetSQL("SELECT CREGN, CDIST, CTOWN, CPNKT, CSTRT, CATD FROM CLATD");
  std::map<Codes, std::string> got;
  for (q.Execute(); !q.Eof(); q.Next())
    got[{q.Int(1), q.Int(2), q.Int(3), q.Int(4), q.Int(5)}] = q.Str(6);
  // Unlike a postal index, an OKATO code is not inherited: Мира has a blank OCATD and is absent,
  // although its town has 17205501000.
  const std::map<Codes, std::string> want = {
      {{33, 0, 0, 0, 0}, "17000000000"}, {{33, 2, 0, 0, 0}, "17205000000"},
      {{33, 2, 1, 0, 0}, "17205501000"}, {{33, 2, 1, 0, 1}, "17205501000"},
      {{33, 0, 2, 0, 0}, "17400000000"}, {{16, 0, 0, 0, 0}, "92000000000"},
      {{16, 0, 1, 0, 0}, "92401000000"}, {{16, 0, 1, 0, 1}, "92401000000"},
  };
  EXPECT_EQ(got, want);
}

TEST_F(TinyImport, PostalIndexFindsTheMostLocalObjectFirst) {
  fb::Query q(db_->conn);
  // Sorting by the end of the range puts smaller areas first when ranges nest. Equal ends tie as
  // far as ORDER BY goes; the cases 601655, 601660 and 420099 contain such ties and fix the order
  // expected for them.
  q.SetSQL("select * from CLADR2 WHERE ?IDX between IDX and IDXMAX order By IDXMAX");
  struct Case {
    int index;
    std::vector<Codes> first;  // the leading rows, in order
  };
  // An index matches by range, not by an exact house: 601655 finds Мира because it lies between
  // 601653 and 601657, though no row carries it. 601700 is above all the ranges, so nothing is
  // expected.
  const Case cases[] = {
      {601650, {{33, 2, 1, 0, 1}, {33, 2, 1, 0, 0}, {33, 2, 0, 0, 0}, {33, 0, 0, 0, 0}}},
      // Мира and its town end at the same index: the narrower range first.
      {601655, {{33, 2, 1, 0, 2}, {33, 2, 1, 0, 0}, {33, 2, 0, 0, 0}, {33, 0, 0, 0, 0}}},
      // Locality, district and region: the district and region ranges are equal.
      {601660, {{33, 2, 0, 1, 0}, {33, 2, 0, 0, 0}, {33, 0, 0, 0, 0}}},
      {420099, {{16, 0, 1, 0, 1}, {16, 0, 1, 0, 0}, {16, 0, 0, 0, 0}}},
      {601700, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    q.SetParam("IDX", int64_t{c.index});
    std::vector<Codes> got;
    // With select * the code parts are columns 3 to 7, so this reading depends on the column order
    // of CLADR2.
    for (q.Execute(); !q.Eof(); q.Next())
      got.push_back({q.Int(3), q.Int(4), q.Int(5), q.Int(6), q.Int(7)});
    EXPECT_EQ(got, c.first);
  }
}

TEST_F(TinyImport, AddressTextOfAStreetInALocality) {
  fb::Query q(db_->conn);
  q.SetSQL("select * from GET_ADDRESS2(?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // The five code parts of Полевая in Ёлкино, followed by a zero; the three text arguments after
  // them are left empty.
  const int64_t args[] = {33, 2, 0, 1, 1, 0};
  for (int i = 0; i < 6; ++i) q.SetParam(i + 1, args[i]);
  for (int i = 7; i <= 9; ++i) q.SetParam(i, std::string_view());
  q.Execute();
  ASSERT_FALSE(q.Eof());
  // The street has no index of its own and shows its locality's 601660. Parts that are absent keep
  // their commas: the empty place after the district is the town, whose code is 0.
  EXPECT_EQ(q.Str(1), "601660,ВЛАДИМИРСКАЯ ОБЛ,АЛЕКСАНДРОВСКИЙ Р-Н,,ЕЛКИНО Д,ПОЛЕВАЯ УЛ,,,");
}

TEST(Import, LowerCaseFileNamesAndNoHouseLists) {
  fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
  fs::path dir = NewTempDir("lower");
  WriteTinySet(dir / "kladr", /*lower_case_names=*/true, /*with_doma=*/false);
  ImportOptions opt;
  opt.kladr_dir = (dir / "kladr").string();
  opt.out_path = (dir / "out.fdb").string();
  ImportCounts c = ImportKladr(opt);
  // DOMA.DBF may be missing: the import succeeds with no houses, whereas a missing KLADR, STREET
  // or SOCRBASE file is an error.
  EXPECT_EQ(c.houses, 0);
  EXPECT_EQ(c.streets, 6);
  {
    // The inner block ends the connection before the folder is removed.
    Database db(opt.out_path);
    auto objects = db.Objects();
    // Without the house lists Мира has no range; its town keeps its own index.
    EXPECT_EQ(objects.at({33, 2, 1, 0, 2}).idxmax, 0);
    EXPECT_EQ(objects.at({33, 2, 1, 0, 0}).idx, 601650);
    // The upper end now comes from the street Советский б., 601651; with the house lists it was
    // 601657.
    EXPECT_EQ(objects.at({33, 2, 1, 0, 0}).idxmax, 601651);
  }
  fs::remove_all(dir);
}

// What a failed import leaves: nothing but what was there before.
std::set<std::string> Files(const fs::path& dir) {
  std::set<std::string> out;
  // Lists one level only, files and folders alike, so a leftover working file would show up as an
  // extra name.
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// A way to spoil a good set and the text the error must then contain. damage may delete, overwrite
// or rewrite files in the folder it is given.
struct BadInput {
  const char* what;
  std::function<void(const fs::path&)> damage;  // applied to the folder of a tiny set
  const char* message;  // part of the error text
};

// Each case starts from a new complete set, so exactly one thing is wrong with it. Where a record
// is at fault, the message must give its number counted from 1, and the field.
TEST(Import, BadInputIsRefusedNamingTheFileAndLeavesNoDatabase) {
  fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
  const BadInput cases[] = {
      {"missing KLADR.DBF", [](const fs::path& d) { fs::remove(d / "KLADR.DBF"); }, "KLADR.DBF"},
      {"missing STREET.DBF", [](const fs::path& d) { fs::remove(d / "STREET.DBF"); }, "STREET.DBF"},
      {"missing SOCRBASE.DBF", [](const fs::path& d) { fs::remove(d / "SOCRBASE.DBF"); },
       "SOCRBASE.DBF"},
      {"not a DBF",
       [](const fs::path& d) { std::ofstream(d / "STREET.DBF", std::ios::trunc) << "garbage"; },
       "STREET.DBF"},
      {"truncated DBF",
       [](const fs::path& d) {
         // A KLADR record takes 90 bytes, 89 of fields and one deletion mark, so cutting 100
         // removes more than a whole record that the header still announces.
         fs::resize_file(d / "KLADR.DBF", fs::file_size(d / "KLADR.DBF") - 100);
       },
       "KLADR.DBF"},
      {"field missing",
       [](const fs::path& d) {
         // The optional house table, when present, must still have the right fields; this one has
         // only NAME.
         dbf::Table t;
         t.Create((d / "DOMA.DBF").string(), {Layout("KLADR.DBF").fields[0]}, dbf::CodePage::k866,
                  true);
         t.Close();
       },
       "DOMA.DBF"},
      {"bad code",
       [](const fs::path& d) {
         Rows rows = kKladr;
         // Has the right length of 13 but a letter among the digits. rows[2] is the third row,
         // hence record 3 in the message.
         rows[2][2] = "33002001A0000";
         WriteTable(d, "KLADR.DBF", rows);
       },
       "KLADR.DBF, запись 3: CODE"},
      {"short street code",
       [](const fs::path& d) {
         Rows rows = kStreet;
         // 16 digits where a street code has 17.
         rows[1][2] = "3300200100000020";
         WriteTable(d, "STREET.DBF", rows);
       },
       "STREET.DBF, запись 2: CODE"},
      {"bad index",
       [](const fs::path& d) {
         Rows rows = kStreet;
         // Four digits instead of six. A blank index is accepted, as other rows show, but a
         // partial one is not.
         rows[0][3] = "6016";
         WriteTable(d, "STREET.DBF", rows);
       },
       "STREET.DBF, запись 1: INDEX"},
      {"bad house code",
       [](const fs::path& d) {
         Rows rows = kDoma;
         // 18 digits where a house code has 19.
         rows[3][3] = "160000010000001000";
         WriteTable(d, "DOMA.DBF", rows);
       },
       "DOMA.DBF, запись 4: CODE"},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path dir = NewTempDir("bad");
    WriteTinySet(dir / "kladr");
    c.damage(dir / "kladr");
    ImportOptions opt;
    opt.kladr_dir = (dir / "kladr").string();
    opt.out_path = (dir / "out.fdb").string();
    try {
      ImportKladr(opt);
      // Reached only if the import did not throw. An exception of another type is not caught below
      // and fails the test as well.
      ADD_FAILURE() << "no error";
    } catch (const ImportError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // The source folder must be all that remains: neither the database nor a partly built file
    // beside it.
    EXPECT_EQ(Files(dir), std::set<std::string>{"kladr"});
    fs::remove_all(dir);
  }
}

TEST(Import, AnExistingDatabaseIsReplacedOnlyWhenForced) {
  fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
  fs::path dir = NewTempDir("force");
  WriteTinySet(dir / "kladr", false, false);
  ImportOptions opt;
  opt.kladr_dir = (dir / "kladr").string();
  opt.out_path = (dir / "out.fdb").string();
  // Plain text, not a database, so the refusal has to rest on the file's existence alone.
  std::ofstream(opt.out_path) << "precious";
  try {
    ImportKladr(opt);
    ADD_FAILURE() << "no error";
  } catch (const ImportError& e) {
    EXPECT_NE(std::string(e.what()).find("--force"), std::string::npos) << e.what();
  }
  {
    // The refused import must leave the old content untouched.
    std::ifstream in(opt.out_path);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "precious");
  }
  opt.force = true;
  ImportKladr(opt);
  // A second forced import replaces the first, read-only, database.
  ImportKladr(opt);
  // The temporary Database is gone at the end of this statement. 14 is the 8 objects plus 6
  // streets; leaving out the houses does not change it.
  EXPECT_EQ(Database(opt.out_path).Column("SELECT COUNT(*) FROM CLADR2"),
            std::vector<std::string>{"14"});
  EXPECT_EQ(Files(dir), (std::set<std::string>{"kladr", "out.fdb"}));
  fs::remove_all(dir);
}

TEST(Import, AFailureWhileBuildingLeavesNoDatabase) {
  fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
  fs::path dir = NewTempDir("build");
  WriteTinySet(dir / "kladr");
  ImportOptions opt;
  opt.kladr_dir = (dir / "kladr").string();
  opt.out_path = (dir / "out.fdb").string();
  // The working file's place is taken by a folder the engine cannot create a database in.
  fs::create_directories(dir / "out.fdb.part" / "x");
  try {
    ImportKladr(opt);
    ADD_FAILURE() << "no error";
  } catch (const ImportError& e) {
    EXPECT_NE(std::string(e.what()).find("out.fdb"), std::string::npos) << e.what();
  }
  // Checks only the final name, because the obstructing folder made by the test may still be
  // there.
  EXPECT_FALSE(fs::exists(dir / "out.fdb"));
  fs::remove_all(dir);
}

TEST(SampleDbf, TextFilesBecomeDbfFilesOfTheOfficialLayout) {
  fs::path dir = NewTempDir("sample");
  fs::create_directories(dir / "data");
  std::ofstream(dir / "data" / "socrbase.txt")
      << U8(u8"# LEVEL|SCNAME|SOCRNAME|KOD_T_ST\n\n1|обл|Область|105\n");
  std::ofstream(dir / "data" / "kladr.txt")
      << U8(u8"# comment\nВладимирская|обл|3300000000000||||17000000000|0\r\n");
  std::ofstream(dir / "data" / "street.txt") << U8(u8"Ёлочная|ул|33000001000000100|600000|||\n");
  // Comment and blank lines are skipped, so each of the three text files gives one row. With no
  // doma.txt the count is 0 and no DOMA.DBF is written.
  SampleCounts c = WriteSampleDbf((dir / "data").string(), (dir / "out").string());
  EXPECT_EQ(c.socrbase, 1);
  EXPECT_EQ(c.kladr, 1);
  EXPECT_EQ(c.street, 1);
  EXPECT_EQ(c.doma, 0);
  EXPECT_EQ(Files(dir / "out"), (std::set<std::string>{"KLADR.DBF", "SOCRBASE.DBF", "STREET.DBF"}));

  // Field names, order and widths of all five tables, written out independently of KladrLayouts so
  // that a change there is noticed. at() throws if a layout has no entry here.
  const std::map<std::string, std::vector<std::pair<std::string, int>>> layouts = {
      {"SOCRBASE.DBF", {{"LEVEL", 5}, {"SCNAME", 10}, {"SOCRNAME", 29}, {"KOD_T_ST", 3}}},
      {"KLADR.DBF",
       {{"NAME", 40},
        {"SOCR", 10},
        {"CODE", 13},
        {"INDEX", 6},
        {"GNINMB", 4},
        {"UNO", 4},
        {"OCATD", 11},
        {"STATUS", 1}}},
      {"STREET.DBF",
       {{"NAME", 40},
        {"SOCR", 10},
        {"CODE", 17},
        {"INDEX", 6},
        {"GNINMB", 4},
        {"UNO", 4},
        {"OCATD", 11}}},
      {"DOMA.DBF",
       {{"NAME", 40},
        {"KORP", 10},
        {"SOCR", 10},
        {"CODE", 19},
        {"INDEX", 6},
        {"GNINMB", 4},
        {"UNO", 4},
        {"OCATD", 11}}},
      {"ALTNAMES.DBF", {{"OLDCODE", 19}, {"NEWCODE", 19}, {"LEVEL", 1}}},
  };
  for (const KladrTableLayout& l : KladrLayouts()) {
    std::vector<std::pair<std::string, int>> got;
    for (const dbf::FieldDef& f : l.fields) {
      EXPECT_EQ(f.type, dbf::FieldType::kChar);
      got.emplace_back(f.name, f.length);
    }
    EXPECT_EQ(got, layouts.at(l.dbf_file)) << l.dbf_file;
  }

  dbf::Table t;
  t.Open((dir / "out" / "STREET.DBF").string(), dbf::CodePage::k866, true);
  ASSERT_FALSE(t.Eof());
  // The name went from UTF-8 text to a code page 866 file and is read back as cp1251, so Ё has to
  // survive both conversions.
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "Ёлочная");
  EXPECT_EQ(t.FieldByName("CODE").AsString(), "33000001000000100");
  EXPECT_EQ(t.FieldByName("OCATD").AsString(), "");
  t.Close();
  t.Open((dir / "out" / "KLADR.DBF").string(), dbf::CodePage::k866, true);
  EXPECT_EQ(t.FieldByName("STATUS").AsString(), "0");  // the CR of a CRLF line is not data
  t.Close();
  fs::remove_all(dir);
}

TEST(SampleDbf, AMalformedLineIsNamedByFileAndLine) {
  struct Bad {
    const char* what;
    std::string street;  // the content of street.txt (UTF-8)
    const char* message;
  };
  // Line numbers count comment and blank lines too, hence 2 and 3 in the first two messages.
  // Fields are counted by separators: five bars make 6 fields, seven make 8. The long CODE has 18
  // characters. U+4E2D is valid Unicode without a cp1251 form, while the byte FF cannot occur in
  // UTF-8 at all.
  const Bad cases[] = {
      {"too few fields", U8(u8"# header\nЛенина|ул|33000001000000100|600000||\n"),
       "street.txt:2: 6 fields, expected 7"},
      {"too many fields", U8(u8"\n\nЛенина|ул|33000001000000100|600000||||\n"),
       "street.txt:3: 8 fields"},
      {"field too long", U8(u8"Ленина|ул|330000010000001000|600000|||\n"),
       "street.txt:1: field CODE is longer than 17"},
      {"no cp1251 form", U8(u8"Ленина\u4E2D|ул|33000001000000100|600000|||\n"),
       "street.txt:1: field NAME"},
      {"not UTF-8", U8(u8"Ленина") + "\xFF|ул|33000001000000100|600000|||\n",
       "street.txt:1: field NAME"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path dir = NewTempDir("badsample");
    // The other two files are well formed, so the error can only come from street.txt.
    std::ofstream(dir / "socrbase.txt") << U8(u8"1|обл|Область|105\n");
    std::ofstream(dir / "kladr.txt") << U8(u8"Владимирская|обл|3300000000000||||17000000000|0\n");
    std::ofstream(dir / "street.txt") << c.street;
    try {
      WriteSampleDbf(dir.string(), (dir / "out").string());
      ADD_FAILURE() << "no error";
    } catch (const SampleError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    fs::remove_all(dir);
  }
  // An empty folder: socrbase.txt is required, and its absence is reported by name.
  fs::path dir = NewTempDir("nosample");
  try {
    WriteSampleDbf(dir.string(), (dir / "out").string());
    ADD_FAILURE() << "no error";
  } catch (const SampleError& e) {
    EXPECT_NE(std::string(e.what()).find("socrbase.txt: file not found"), std::string::npos)
        << e.what();
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace norvik::classifier
