// The address register's importer (import-gar) on the sample's twin in the register's
// format (bench/gar_from_kladr.py, built by the set-up): the same KLADR tables and the same
// match engine answers as the KLADR import, the register's ids beside them, and how a
// file that is not the register's, a damaged file or a missing dictionary is refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "case_file.h"
#include "classifier/fb/connection.h"
#include "classifier/fb/query.h"
#include "classifier/gar/gar_import.h"
#include "classifier/gar/gar_lookup.h"
#include "classifier/gar/register_xml.h"
#include "cli_runner.h"
#include "dbf/dbf_table.h"
#include "match/match.h"
#include "match/match_index.h"
#include "sample_db.h"
#include "service_fixture.h"
#include "text/utf8_cp1251.h"

namespace norvik::classifier {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;

// "А" in UTF-8, whatever the execution character set.
const char* const kLetterA = reinterpret_cast<const char*>(u8"А");

// Shared by the tests below, so one that damages or edits a file works on a copy in a temporary
// directory.
const fs::path kGarSet = fs::path(NORVIK_BINARY_DIR) / "sample" / "gar";

// An imported database opened for reading. The constructor also starts the read transaction that
// Select's queries run in, and conn is open to callers that build an index or a lookup on it.
struct Db {
  explicit Db(const std::string& path) {
    fb::ConnectParams p;
    p.database = path;
    p.user = "SYSDBA";
    conn.Open(p);
    conn.StartReadTransaction();
  }
  // Every row of sql as "a|b|c" (NULL as "~").
  Rows Select(const std::string& sql) {
    // Rows are flattened to text so that whole results compare with one EXPECT_EQ. Null and empty
    // stay apart: a null middle column gives "a|~|c", an empty one "a||c". The order is the
    // statement's own, so a query with several rows needs an order by.
    fb::Query q(conn);
    q.SetSQL(sql);
    Rows out;
    for (q.Execute(); !q.Eof(); q.Next()) {
      std::string line;
      for (int c = 1; c <= q.FieldCount(); ++c)
        line += (c > 1 ? "|" : "") + (q.IsNull(c) ? std::string("~") : q.Str(c));
      out.push_back(line);
    }
    return out;
  }
  fb::Connection conn;
};

// Returns an empty directory of its own for each call. The process id separates test processes
// running at once, and the counter separates calls within one, even with the same tag. The caller
// removes the directory when it is done.
fs::path NewTempDir(const std::string& tag) {
  static int n = 0;
  fs::path p = fs::temp_directory_path() /
               ("norvik-gar-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(++n));
  // A process id can come round again, so leftovers of an earlier run are cleared first.
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// The file of dir whose name starts with prefix and a digit.
fs::path FileOf(const fs::path& dir, const std::string& prefix) {
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    // The digit tells apart names that share a beginning: for "AS_HOUSES_" the file
    // AS_HOUSES_20260101_a.XML fits, while AS_HOUSES_PARAMS_20260101_a.XML has a P there and does
    // not. The cast is needed because isdigit is undefined for negative char values.
    if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size() &&
        std::isdigit(static_cast<unsigned char>(name[prefix.size()])))
      return e.path();
  }
  // An empty path means that no name fitted.
  return {};
}

// A copy of the sample's register set with the dictionaries and region 33 only.
fs::path CopyRegion33(const std::string& tag) {
  fs::path dir = NewTempDir(tag);
  // The dictionaries are the plain files at the top of the set; the region folders beside them are
  // skipped, and 33 is copied on its own below.
  for (const auto& e : fs::directory_iterator(kGarSet))
    if (e.is_regular_file()) fs::copy_file(e.path(), dir / e.path().filename());
  fs::copy(kGarSet / "33", dir / "33");
  return dir;
}

// Imports dir, expecting a refusal, and returns the error's text for the caller to search. If the
// import succeeds the text is "imported", which holds none of the phrases searched for, so the
// caller's checks fail. An exception of another type is not caught and fails the test.
std::string ImportFailure(const fs::path& dir) {
  GarImportOptions opt;
  opt.gar_dir = dir.string();
  opt.out_path = (dir / "out.fdb").string();
  try {
    ImportGar(opt);
  } catch (const ImportError& e) {
    // A refused import may leave neither the result nor the partial file beside it, or a later
    // step could take an incomplete database for a finished one.
    EXPECT_FALSE(fs::exists(dir / "out.fdb"));
    EXPECT_FALSE(fs::exists(dir / "out.fdb.gar-part"));
    return e.what();  // cp1251, as the literals below
  }
  return "imported";
}

// The two imports of the same sample, opened once for the suite and compared side by side. The
// tests only query them, so they don't depend on each other's order.
class GarTwin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
    kladr_ = std::make_unique<Db>(NORVIK_SAMPLE_DB);
    gar_ = std::make_unique<Db>(NORVIK_SAMPLE_GAR_DB);
  }
  static void TearDownTestSuite() {
    kladr_.reset();
    gar_.reset();
  }
  static inline std::unique_ptr<Db> kladr_, gar_;
};

// The address query joins in the name and the abbreviation as text and leaves IDN out, so the two
// imports may number their names differently. Each query is ordered, because the rows are compared
// by position.
TEST_F(GarTwin, TheKladrTablesAreThoseOfTheKladrImport) {
  // STATUS (district and region centres) is KLADR's own: the register has no such field.
  const std::vector<std::string> queries = {
      "select N.NAME, S.SOCR, A.CODREG, A.CODDISTR, A.CODTOWN, A.CODPUNKT, A.CODSTREET, A.IDX, "
      "A.IDXMAX, A.LVL, A.INDX from CLADR2 A join CLNAME N on N.IDN = A.IDN "
      "join CLSOCR S on S.IDS = A.IDS order by 3, 4, 5, 6, 7",
      "select * from CLALTNAME order by 1, 2, 3, 4, 5, 6, 7",
      "select * from CLATD order by 1, 2, 3, 4, 5",
      "select SOCR, IDS from CLSOCR order by 2",
      "select A.SOCR, S.SOCR from CLABBR A join CLSOCR S on S.IDS = A.IDS order by 1",
      "select * from CLIDXSEG order by 1",
  };
  for (const std::string& q : queries) {
    const Rows a = kladr_->Select(q), b = gar_->Select(q);
    // Two empty results would be equal as well and prove nothing.
    EXPECT_FALSE(a.empty()) << q;
    EXPECT_EQ(a, b) << q;
  }
}

TEST_F(GarTwin, EveryObjectKeepsItsRegisterIdsCodeAndParameters) {
  // The register's ids lie in a table of their own, with one row for each address object, so both
  // counts must agree.
  EXPECT_EQ(gar_->Select("select count(*) from CLADR2"),
            gar_->Select("select count(*) from CLGAROBJ"));
  // Муром г: uuid5 of its code in the set's namespace, its code, OKATO, OKTMO, index.
  EXPECT_EQ(
      gar_->Select("select OBJECTGUID, KLADRCODE, OKATO, OKTMO, POSTINDEX from CLGAROBJ "
                   "where CODREG = 33 and CODDISTR = 0 and CODTOWN = 5 and CODPUNKT = 0 "
                   "and CODSTREET = 0"),
      (Rows{"5f4e49d7-b3cc-5bae-8194-314f20a7a9ad|3300000500000|17435000000|33000005000|602200"}));
  // A KLADR import has the tables and nothing in them.
  EXPECT_EQ(kladr_->Select("select count(*) from CLGAROBJ"), Rows{"0"});
  EXPECT_EQ(kladr_->Select("select count(*) from CLGARHOUSE"), Rows{"0"});
}

TEST_F(GarTwin, HousesKeepTheirIdsAndIndexes) {
  // Ленина ул, Муром: houses 5 and 7 of the list with their postal index.
  const Rows houses = gar_->Select(
      "select HOUSENUM, KORP, OKTMO, POSTINDEX, char_length(OBJECTGUID) from CLGARHOUSE where "
      "CODREG = 33 and CODDISTR = 0 and CODTOWN = 5 and CODPUNKT = 0 and CODSTREET = 12 and "
      "HOUSENUM in ('5', '7') order by 1");
  // Fields in order: house number, an empty KORP, OKTMO, postal index and the length of the id, 36
  // for a UUID with its hyphens. The index is the house's own 602267, not the town's 602200.
  EXPECT_EQ(houses, (Rows{"5||33000005000|602267|36", "7||33000005000|602267|36"}));
  // The difference is 0 only if no id repeats. A null id would show too, since count(distinct)
  // passes over nulls while count(*) counts the row.
  EXPECT_EQ(gar_->Select("select count(distinct OBJECTGUID) - count(*) from CLGARHOUSE"),
            Rows{"0"});
}

// Builds one match index on each import and puts the same addresses to both. Text, mark and code
// must agree for each address; the expected answers themselves are not checked here, only that the
// two sources give the same ones.
TEST_F(GarTwin, TheMatchEngineAnswersAsOnTheKladrImport) {
  auto ka = match::BuildMatchIndex(kladr_->conn);
  auto ga = match::BuildMatchIndex(gar_->conn);
  std::vector<std::string> addresses;
  for (const test::Case& c : test::LoadCases("match/match_addresses.txt"))
    addresses.push_back(c[0]);
  // Checked before the generated addresses are added, since those would hide an empty case file.
  ASSERT_FALSE(addresses.empty());
  // And every street and object of the sample written out with a house number.
  for (const std::string& row :
       kladr_->Select("select N.NAME || ' ' || S.SOCR from CLADR2 A join CLNAME N on N.IDN = A.IDN "
                      "join CLSOCR S on S.IDS = A.IDS order by A.CODREG, A.CODDISTR, A.CODTOWN, "
                      "A.CODPUNKT, A.CODSTREET"))
    addresses.push_back(row + " 5");
  // The addresses are in cp1251; they are converted only for the failure message.
  for (const std::string& a : addresses) {
    const match::MatchResult x = match::MatchAddress(*ka, a);
    const match::MatchResult y = match::MatchAddress(*ga, a);
    EXPECT_EQ(x.text, y.text) << Cp1251ToUtf8(a);
    EXPECT_EQ(x.mark, y.mark) << Cp1251ToUtf8(a);
    EXPECT_EQ(match::MatchCode(x), match::MatchCode(y)) << Cp1251ToUtf8(a);
  }
}

TEST(GarImport, AnObjectWithoutACodeGetsFreeCodesUnderItsParentAndNoKladrCode) {
  fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
  const fs::path dir = CopyRegion33("nocode");
  // Drop the CODE and PLAINCODE parameters of Ленина ул, Муром (object 33 000 005 000 0012).
  Db kladr(NORVIK_SAMPLE_DB);
  const fs::path params = FileOf(dir / "33", "AS_ADDR_OBJ_PARAMS_");
  std::ifstream in(params);
  std::string text, line, dropped_id;
  // Works by lines, which needs the set to have one PARAM element on each line. Every line except
  // the two dropped ones is written back unchanged.
  while (std::getline(in, line)) {
    // The 17 digits are 33 000 005 000 0012 for region, district, town, locality and street, then
    // 00. The plain code below is the same without the last two digits. The closing quote in both
    // patterns makes the whole value match, so the 15-digit pattern can't hit a longer code.
    if (line.find("VALUE=\"33000005000001200\"") != std::string::npos) {
      // 10 is the length of OBJECTID=", so at points to the first digit of the id, which runs up
      // to the next quote.
      const size_t at = line.find("OBJECTID=\"") + 10;
      dropped_id = line.substr(at, line.find('"', at) - at);
      continue;
    }
    if (line.find("VALUE=\"330000050000012\"") != std::string::npos) continue;
    text += line + "\n";
  }
  // The same file is truncated and rewritten below, so reading has to be finished first.
  in.close();
  // If nothing was dropped, the import would find the code as usual and the test would prove
  // nothing.
  ASSERT_FALSE(dropped_id.empty());
  // The stream is a temporary that closes at the end of this statement, so the import finds the
  // complete file.
  std::ofstream(params, std::ios::trunc) << text;

  GarImportOptions opt;
  opt.gar_dir = dir.string();
  opt.out_path = (dir / "out.fdb").string();
  const GarImportCounts counts = ImportGar(opt);
  // All other objects of the region have a code, so the two counts differ by exactly the one that
  // lost it.
  EXPECT_EQ(counts.objects, counts.objects_with_code + 1);
  Db db(opt.out_path);
  // The five code columns link a register row to its address row. The object without a code must
  // still have both, with the codes the importer chose, while KLADRCODE stays null.
  const Rows placed = db.Select(
      "select A.CODREG, A.CODDISTR, A.CODTOWN, A.CODPUNKT, G.KLADRCODE from CLGAROBJ G "
      "join CLADR2 A on A.CODREG = G.CODREG and A.CODDISTR = G.CODDISTR and A.CODTOWN = "
      "G.CODTOWN and A.CODPUNKT = G.CODPUNKT and A.CODSTREET = G.CODSTREET where G.OBJECTID = " +
      dropped_id);
  EXPECT_EQ(placed, Rows{"33|0|5|0|~"});  // under Муром, a street number of its own
  const Rows street = db.Select("select CODSTREET from CLGAROBJ where OBJECTID = " + dropped_id);
  ASSERT_EQ(street.size(), 1u);
  EXPECT_NE(street[0], "12");  // 12 may not be taken twice, and no other street took it
  fs::remove_all(dir);
}

TEST(GarImport, OneRegionOnly) {
  fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
  const fs::path dir = NewTempDir("region");
  GarImportOptions opt;
  // The import reads the shared set directly, so its output goes to a directory outside it.
  opt.gar_dir = kGarSet.string();
  opt.out_path = (dir / "out.fdb").string();
  // Limits the run to the folder of this name, although the set holds other regions too.
  opt.regions = {"33"};
  const GarImportCounts counts = ImportGar(opt);
  EXPECT_EQ(counts.regions, 1);
  Db db(opt.out_path);
  EXPECT_EQ(db.Select("select distinct CODREG from CLADR2"), Rows{"33"});
  // The region folder given itself, the dictionaries one level up.
  GarImportOptions one;
  one.gar_dir = (kGarSet / "33").string();
  one.out_path = (dir / "one.fdb").string();
  // The same number of objects as above: a region folder given directly counts as that one region,
  // with the dictionaries found in its parent.
  EXPECT_EQ(ImportGar(one).objects, counts.objects);
  fs::remove_all(dir);
}

// Each block spoils one thing in a fresh copy and checks that the message gives both the place and
// the cause, so that a user with many files knows which one to replace.
TEST(GarImport, NotTheRegistersFilesAreRefusedNamingThem) {
  fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
  {  // a missing dictionary
    const fs::path dir = CopyRegion33("nodict");
    const fs::path f = FileOf(dir, "AS_PARAM_TYPES_");
    fs::remove(f);
    const std::string m = ImportFailure(dir);
    EXPECT_NE(m.find("нет файла AS_PARAM_TYPES_"), std::string::npos) << m;
    // There is no file to name here, so the message gives the directory that was searched.
    EXPECT_NE(m.find(dir.string()), std::string::npos) << m;
    fs::remove_all(dir);
  }
  {  // another XML file under the register's name
    const fs::path dir = CopyRegion33("foreign");
    const fs::path f = FileOf(dir / "33", "AS_HOUSES_");
    // This is well-formed XML, so a syntax error can't be the reason for the refusal. The root is
    // ROWS where the houses file has HOUSES, and it must be rejected rather than read as a file
    // without houses.
    std::ofstream(f, std::ios::trunc) << "<?xml version=\"1.0\"?>\n<ROWS><ROW A=\"1\"/></ROWS>\n";
    const std::string m = ImportFailure(dir);
    EXPECT_NE(m.find(f.filename().string()), std::string::npos) << m;
    EXPECT_NE(m.find("это не файл реестра адресов"), std::string::npos) << m;
    fs::remove_all(dir);
  }
  {  // a file cut short
    const fs::path dir = CopyRegion33("cut");
    const fs::path f = FileOf(dir / "33", "AS_ADM_HIERARCHY_");
    // Half the bytes leave the root element unclosed, as an interrupted copy would. The rows
    // before the cut are intact, yet the import must not keep them.
    fs::resize_file(f, fs::file_size(f) / 2);
    const std::string m = ImportFailure(dir);
    EXPECT_NE(m.find(f.filename().string()), std::string::npos) << m;
    EXPECT_NE(m.find("файл повреждён, строка"), std::string::npos) << m;
    fs::remove_all(dir);
  }
  {  // a damaged file in one region of many, read beside the others
    const fs::path dir = NewTempDir("many");
    // Recursive, because the region folders have to come along with the dictionaries.
    fs::copy(kGarSet, dir, fs::copy_options::recursive);
    const fs::path f = FileOf(dir / "69", "AS_HOUSES_PARAMS_");
    // The unfinished tag follows the closing root element, so every row before it reads well and
    // the damage shows only at the very end of the file.
    std::ofstream(f, std::ios::app) << "<PARAM";
    const std::string m = ImportFailure(dir);
    // The region folder is part of the expected name, for example 69/AS_HOUSES_PARAMS_ and the
    // rest, because the other regions have files of the same kind.
    EXPECT_NE(m.find((fs::path("69") / f.filename()).string()), std::string::npos) << m;
    EXPECT_NE(m.find("файл повреждён, строка"), std::string::npos) << m;
    fs::remove_all(dir);
  }
  {  // no region folders
    // This directory has no dictionaries either, yet the message must speak of the missing region
    // folders.
    const fs::path dir = NewTempDir("empty");
    const std::string m = ImportFailure(dir);
    EXPECT_NE(m.find("нет папок регионов"), std::string::npos) << m;
    fs::remove_all(dir);
  }
}

// Feeds the reader a large file and checks what the callback gets. The reader passes on every row,
// and choosing the actual ones is left to the callback.
TEST(RegisterXml, ReadsRowsAsAStreamAndOnlyActualOnesAreTaken) {
  const fs::path dir = NewTempDir("xml");
  const fs::path f = dir / "AS_HOUSES_20270101_x.XML";
  {
    // The inner scope closes the stream, so the file is complete on disk before it is read.
    std::ofstream out(f);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<HOUSES>\n";
    for (int i = 0; i < 100000; ++i)
      out << "<HOUSE OBJECTID=\"" << i << "\" HOUSENUM=\"" << i << kLetterA << "\" ISACTUAL=\""
          << (i % 2) << "\" />\n";
    out << "</HOUSES>\n";
  }
  int64_t actual = 0, last = -1;
  std::string name;
  const int64_t rows = gar::ReadRegisterFile(f.string(), "HOUSES", "HOUSE",
                                             [&](const gar::RegisterRow& r) {
                                               // ISACTUAL is i % 2, so the odd half of the 100000
                                               // rows counts, which gives 50000.
                                               if (r.Get("ISACTUAL") == "1") ++actual;
                                               last = std::stoll(std::string(r.Get("OBJECTID")));
                                               // Copied into a string of the test's own, as name is
                                               // checked after the reading has ended.
                                               name = std::string(r.Get("HOUSENUM"));
                                               // An attribute the row lacks reads as empty and is
                                               // no error, so a missing attribute and an empty one
                                               // look alike to the callback.
                                               EXPECT_EQ(r.Get("NOSUCH"), "");
                                             },
                                             {});
  // The return value counts all rows, including those with ISACTUAL 0.
  EXPECT_EQ(rows, 100000);
  EXPECT_EQ(actual, 50000);
  EXPECT_EQ(last, 99999);
  EXPECT_EQ(name, std::string("99999") + kLetterA);  // UTF-8 as the file has it
  fs::remove_all(dir);
}

TEST(GarAnswers, CorrectJsonCarriesTheRegistersIdsOfEveryPartAndTheHouse) {
  const std::string input =
      reinterpret_cast<const char*>(u8"г. Муром, ул. Ленина, д. 5\nМуром Ленина 200\n");
  const test::CliRun gar =
      test::RunCli({"correct", "--engine", "match", "--json", "-"}, input, NORVIK_SAMPLE_GAR_DB);
  ASSERT_EQ(gar.status, 0) << gar.err;
  // One JSON line for each input line, in the same order: house 5, which the register has, then
  // house 200, which it has not.
  ASSERT_EQ(gar.out.size(), 2u);
  const nlohmann::json a = nlohmann::json::parse(gar.out[0]);
  EXPECT_EQ(a["parts"]["region"]["fias_id"], "61c651ae-68d8-5e0e-ad68-4b31243e53be");
  // A part the address lacks is present as null. The key has to exist, because operator[] on a
  // const json object may not be used with a missing key.
  EXPECT_EQ(a["parts"]["district"], nullptr);
  EXPECT_EQ(a["parts"]["town"]["fias_id"], "5f4e49d7-b3cc-5bae-8194-314f20a7a9ad");
  EXPECT_EQ(a["parts"]["street"]["fias_id"], "c55b5998-6d94-5fc5-95d4-dd22085613ee");
  EXPECT_EQ(a["parts"]["house_fias_id"], "2d0c4f58-d342-558a-95f6-b408ab678718");
  // The house's index is a number, while the OKTMO and OKATO codes are strings.
  EXPECT_EQ(a["parts"]["house_index"], 602267);
  EXPECT_EQ(a["parts"]["oktmo"], "33000005000");
  EXPECT_EQ(a["parts"]["okato"], "17435000000");
  // A house the register does not know: the street's ids and parameters, no house id.
  const nlohmann::json b = nlohmann::json::parse(gar.out[1]);
  EXPECT_EQ(b["parts"]["street"]["fias_id"], "c55b5998-6d94-5fc5-95d4-dd22085613ee");
  EXPECT_EQ(b["parts"]["house_fias_id"], nullptr);
  EXPECT_EQ(b["parts"]["house_index"], nullptr);
  EXPECT_EQ(b["parts"]["oktmo"], "33000005000");
  // The KLADR import's line is as it always was.
  const test::CliRun kladr =
      test::RunCli({"correct", "--engine", "match", "--json", "-"}, input, NORVIK_SAMPLE_DB);
  ASSERT_EQ(kladr.status, 0) << kladr.err;
  ASSERT_EQ(kladr.out.size(), 2u);
  const nlohmann::json k = nlohmann::json::parse(kladr.out[0]);
  // Here the keys must be absent altogether, not null, so contains is used and not operator[].
  EXPECT_FALSE(k["parts"]["street"].contains("fias_id"));
  EXPECT_FALSE(k["parts"].contains("house_fias_id"));
  // The ids are an addition only: code and text are the same from either import.
  EXPECT_EQ(k["code"], a["code"]);
  EXPECT_EQ(k["text"], a["text"]);
}

TEST(GarAnswers, RestoreShowsTheRegistersIdsOnAThirdLine) {
  // The codes are region, district, town, locality and street, so this is Муром (town 5) and its
  // street 12, with house 5 from --nums.
  const test::CliRun gar =
      test::RunCli({"restore", "--codes", "33,0,5,0,12", "--nums", "5"}, "", NORVIK_SAMPLE_GAR_DB);
  ASSERT_EQ(gar.status, 0) << gar.err;
  ASSERT_EQ(gar.out.size(), 3u);
  // The u8 literal keeps the expected bytes in UTF-8 whatever the execution character set; the
  // cast is needed because its characters are char8_t in C++20.
  EXPECT_EQ(gar.out[2], reinterpret_cast<const char*>(
                            u8"ФИАС c55b5998-6d94-5fc5-95d4-dd22085613ee, дом "
                            u8"2d0c4f58-d342-558a-95f6-b408ab678718, ОКТМО 33000005000, "
                            u8"ОКАТО 17435000000, индекс дома 602267"));
  const test::CliRun kladr =
      test::RunCli({"restore", "--codes", "33,0,5,0,12", "--nums", "5"}, "", NORVIK_SAMPLE_DB);
  ASSERT_EQ(kladr.status, 0) << kladr.err;
  // Without register ids there is no third line at all, not an empty one.
  EXPECT_EQ(kladr.out.size(), 2u);
}

TEST(GarAnswers, TheServiceAnswerShapeGetsTheIdsToo) {
  // The parts of the other engines' answers (/v1/correct): ordered, with codes.
  fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
  Db db(NORVIK_SAMPLE_GAR_DB);
  GarLookup gar(db.conn);
  ASSERT_TRUE(gar.Available());
  const std::string line = gar.AddToJson(
      R"({"mark":0,"parts":{"index":null,"region":{"code":"330000000000000"},"district":null,)"
      R"("town":{"code":"330000050000000"},"locality":null,"street":null,"house":"","building":"",)"
      R"("flat":""}})");
  // Compared as text, so the order of keys counts: fias_id follows code inside each part that
  // isn't null, and the four new fields come after the existing ones. No house was given, so its
  // id and index are null, while OKTMO and OKATO are those of the town.
  EXPECT_EQ(line,
            R"({"mark":0,"parts":{"index":null,"region":{"code":"330000000000000","fias_id":)"
            R"("61c651ae-68d8-5e0e-ad68-4b31243e53be"},"district":null,"town":{"code":)"
            R"("330000050000000","fias_id":"5f4e49d7-b3cc-5bae-8194-314f20a7a9ad"},"locality":)"
            R"(null,"street":null,"house":"","building":"","flat":"","house_fias_id":null,)"
            R"("house_index":null,"oktmo":"33000005000","okato":"17435000000"}})");
  // Text that doesn't parse as JSON comes back unchanged instead of raising an error.
  EXPECT_EQ(gar.AddToJson("not json"), "not json");
  Db kladr(NORVIK_SAMPLE_DB);
  // A KLADR import has the register's tables but no rows in them, so their mere presence must not
  // count as available.
  EXPECT_FALSE(GarLookup(kladr.conn).Available());
}

TEST(GarAnswers, TheDivideRunWritesTheFiasIdAndOktmoFieldsNamed) {
  auto field = [](const char* name, int length) {
    dbf::FieldDef f;
    f.name = name;
    f.type = dbf::FieldType::kChar;
    f.length = length;
    f.display_width = length;
    return f;
  };
  const fs::path dir = NewTempDir("divide");
  // Writes a fresh table of two addresses on the same street, house 5 and house 200. Only ADRFACT
  // is filled; the other three fields are for the run to fill, and their widths fit a 15-digit
  // code, a 36-character id and an 11-digit OKTMO.
  auto write = [&](const fs::path& path) {
    dbf::Table t;
    t.Create(path.string(),
             {field("ADRFACT", 100), field("FKLADR", 15), field("FIAS", 36), field("OKTMO", 11)},
             dbf::CodePage::k866, true);
    for (const char* a : {"г. Муром, ул. Ленина, д. 5", "г. Муром, ул. Ленина, д. 200"}) {
      t.Append();
      t.FieldByName("ADRFACT").SetString(a);
      t.Post();
    }
    t.Close();
  };
  // Returns the result fields of each record as "code|id|oktmo" in file order, so an untouched
  // field shows as nothing between the bars.
  auto read = [](const fs::path& path) {
    dbf::Table t;
    t.Open(path.string());
    Rows rows;
    std::string a, b, c;
    for (t.First(); !t.Eof(); t.Next()) {
      t.FieldByName("FKLADR").ReadString(a);
      t.FieldByName("FIAS").ReadString(b);
      t.FieldByName("OKTMO").ReadString(c);
      rows.push_back(a + "|" + b + "|" + c);
    }
    return rows;
  };
  // Only the fields for the id and OKTMO are named. ADRFACT and FKLADR are used without being
  // mentioned here.
  const std::vector<std::string> args = {"run",          "divide", (dir / "t.dbf").string(),
                                         "--field-fias", "FIAS",   "--field-oktmo",
                                         "OKTMO",        "--yes"};
  write(dir / "t.dbf");
  const test::CliRun gar = test::RunCli(args, "", NORVIK_SAMPLE_GAR_DB);
  ASSERT_EQ(gar.status, 0) << gar.err;
  // The house the register has: its id; a house it has not: the street's.
  EXPECT_EQ(read(dir / "t.dbf"),
            (Rows{"330000050000012|2d0c4f58-d342-558a-95f6-b408ab678718|33000005000",
                  "330000050000012|c55b5998-6d94-5fc5-95d4-dd22085613ee|33000005000"}));
  // Written anew because the first run filled FIAS and OKTMO, and its values would otherwise still
  // stand in the fields this run must leave empty.
  write(dir / "t.dbf");
  const test::CliRun kladr = test::RunCli(args, "", NORVIK_SAMPLE_DB);
  ASSERT_EQ(kladr.status, 0) << kladr.err;
  // Naming the two fields is no error on a KLADR import: the run succeeds, the code is written and
  // the fields stay blank.
  EXPECT_EQ(read(dir / "t.dbf"), (Rows{"330000050000012||", "330000050000012||"}));
  fs::remove_all(dir);
}

// A register set written out by hand, shaped as the published one: dictionaries with
// "true"/"false", objects without a CODE parameter, a garden partnership (level 7) with a
// street, an old version under another name, rows not actual or not active, an object
// outside the hierarchy.
void WriteHandSet(const fs::path& dir) {
  // Writes a byte order mark and then the whole document on one line, so the importer can't depend
  // on line breaks between the rows. Each row is the ready attribute text of one element.
  auto file = [](const fs::path& path, const std::string& root, const std::string& item,
                 const std::vector<std::string>& rows) {
    std::ofstream out(path, std::ios::binary);
    out << "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><" << root << ">";
    for (const std::string& r : rows) out << "<" << item << " " << r << " />";
    out << "</" << root << ">";
  };
  auto u = [](const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); };
  // Appended to rows that are to count as valid today. The OKTMO row that ended in 2010 has its
  // own dates instead.
  const std::string in_force = "STARTDATE=\"2000-01-01\" ENDDATE=\"2079-06-06\"";
  file(dir / "AS_ADDR_OBJ_TYPES_20260101_a.XML", "ADDRESSOBJECTTYPES", "ADDRESSOBJECTTYPE",
       {u(u8R"(ID="1" LEVEL="1" SHORTNAME="обл" NAME="Область" ISACTIVE="true")"),
        u(u8R"(ID="2" LEVEL="5" SHORTNAME="г" NAME="Город" ISACTIVE="true")"),
        u(u8R"(ID="3" LEVEL="7" SHORTNAME="тер. СНТ" NAME="Территория СНТ" ISACTIVE="true")"),
        u(u8R"(ID="4" LEVEL="8" SHORTNAME="ул" NAME="Улица" ISACTIVE="true")"),
        u(u8R"(ID="5" LEVEL="8" SHORTNAME="аллея" NAME="Аллея" ISACTIVE="false")")});
  // Only level 1 is listed although the objects also use levels 5, 7 and 8; the import has to
  // succeed all the same.
  file(dir / "AS_OBJECT_LEVELS_20260101_a.XML", "OBJECTLEVELS", "OBJECTLEVEL",
       {u(u8R"(LEVEL="1" NAME="Субъект")")});
  file(dir / "AS_HOUSE_TYPES_20260101_a.XML", "HOUSETYPES", "HOUSETYPE",
       {u(u8R"(ID="2" NAME="Дом" SHORTNAME="д.")")});
  // The TYPEID of the parameter rows below refers to these ids: 5 is the postal index, 7 OKTMO and
  // 10 the KLADR code.
  file(dir / "AS_PARAM_TYPES_20260101_a.XML", "PARAMTYPES", "PARAMTYPE",
       {R"(ID="5" CODE="PostIndex")", R"(ID="6" CODE="OKATO")", R"(ID="7" CODE="OKTMO")",
        R"(ID="10" CODE="code")", R"(ID="11" CODE="PlainCode")"});
  fs::create_directories(dir / "50");
  // Completes an id from its first eight digits: 00000001 plus these 28 characters makes the 36 of
  // a UUID.
  const std::string g = "-0000-0000-0000-000000000000";
  // OBJECTID 2 comes twice: the actual row gives the name Дубна, and the one with ISACTUAL 0
  // becomes a former name. Object 6 is actual but not active, and object 7 is fine in itself but
  // has an unknown parent in the hierarchy.
  file(dir / "50" / "AS_ADDR_OBJ_20260101_a.XML", "ADDRESSOBJECTS", "OBJECT",
       {u(u8R"(OBJECTID="1" OBJECTGUID="00000001)") + g +
            u(u8R"(" NAME="Московская" TYPENAME="обл" LEVEL="1" ISACTUAL="1" ISACTIVE="1")"),
        u(u8R"(OBJECTID="2" OBJECTGUID="00000002)") + g +
            u(u8R"(" NAME="Дубна" TYPENAME="г" LEVEL="5" ISACTUAL="1" ISACTIVE="1")"),
        u(u8R"(OBJECTID="2" OBJECTGUID="00000002)") + g +
            u(u8R"(" NAME="Иваньково" TYPENAME="г" LEVEL="5" ISACTUAL="0" ISACTIVE="1")"),
        u(u8R"(OBJECTID="3" OBJECTGUID="00000003)") + g +
            u(u8R"(" NAME="Сосновый Бор" TYPENAME="тер. СНТ" LEVEL="7" ISACTUAL="1" ISACTIVE="1")"),
        u(u8R"(OBJECTID="4" OBJECTGUID="00000004)") + g +
            u(u8R"(" NAME="Лесная" TYPENAME="ул" LEVEL="8" ISACTUAL="1" ISACTIVE="1")"),
        u(u8R"(OBJECTID="5" OBJECTGUID="00000005)") + g +
            u(u8R"(" NAME="Мира" TYPENAME="ул" LEVEL="8" ISACTUAL="1" ISACTIVE="1")"),
        u(u8R"(OBJECTID="6" OBJECTGUID="00000006)") + g +
            u(u8R"(" NAME="Старая" TYPENAME="ул" LEVEL="8" ISACTUAL="1" ISACTIVE="0")"),
        u(u8R"(OBJECTID="7" OBJECTGUID="00000007)") + g +
            u(u8R"(" NAME="Ничья" TYPENAME="ул" LEVEL="8" ISACTUAL="1" ISACTIVE="1")")});
  // Parent 0 marks the top. Object 5 has two parents, of which only town 2 is active; taking the
  // other row would put Мира under the partnership. Objects 10 and 11 are houses on street 4, and
  // 99 is the id of no object.
  file(dir / "50" / "AS_ADM_HIERARCHY_20260101_a.XML", "ITEMS", "ITEM",
       {R"(OBJECTID="1" PARENTOBJID="0" ISACTIVE="1" )" + in_force,
        R"(OBJECTID="2" PARENTOBJID="1" ISACTIVE="1" )" + in_force,
        R"(OBJECTID="3" PARENTOBJID="2" ISACTIVE="1" )" + in_force,
        R"(OBJECTID="4" PARENTOBJID="3" ISACTIVE="1" )" + in_force,
        R"(OBJECTID="5" PARENTOBJID="2" ISACTIVE="1" )" + in_force,
        R"(OBJECTID="5" PARENTOBJID="3" ISACTIVE="0" )" + in_force,
        R"(OBJECTID="6" PARENTOBJID="2" ISACTIVE="1" )" + in_force,
        R"(OBJECTID="7" PARENTOBJID="99" ISACTIVE="1" )" + in_force,
        R"(OBJECTID="10" PARENTOBJID="4" ISACTIVE="1" )" + in_force,
        R"(OBJECTID="11" PARENTOBJID="4" ISACTIVE="1" )" + in_force});
  // Objects 3 and 4 have no code, so the importer must find numbers for them. Object 2 has two
  // OKTMO values, and the one that ended in 2010 must lose to 46718000 although it comes later in
  // the file.
  file(dir / "50" / "AS_ADDR_OBJ_PARAMS_20260101_a.XML", "PARAMS", "PARAM",
       {R"(OBJECTID="1" TYPEID="10" VALUE="5000000000000" )" + in_force,
        R"(OBJECTID="2" TYPEID="10" VALUE="5000000200000" )" + in_force,
        R"(OBJECTID="2" TYPEID="7" VALUE="46718000" )" + in_force,
        R"(OBJECTID="2" TYPEID="7" VALUE="46000000" STARTDATE="2000-01-01" ENDDATE="2010-01-01")",
        R"(OBJECTID="5" TYPEID="10" VALUE="50000002000000700" )" + in_force,
        R"(OBJECTID="5" TYPEID="5" VALUE="141980" )" + in_force});
  // House 11 has an additional number, which ends up in KORP. House 12 isn't actual and must be
  // left out.
  file(dir / "50" / "AS_HOUSES_20260101_a.XML", "HOUSES", "HOUSE",
       {R"(OBJECTID="10" OBJECTGUID="00000010)" + g +
            R"(" HOUSENUM="12" HOUSETYPE="2" ISACTUAL="1" ISACTIVE="1")",
        R"(OBJECTID="11" OBJECTGUID="00000011)" + g +
            R"(" HOUSENUM="14" ADDNUM1="2" HOUSETYPE="2" ISACTUAL="1" ISACTIVE="1")",
        R"(OBJECTID="12" OBJECTGUID="00000012)" + g +
            R"(" HOUSENUM="16" HOUSETYPE="2" ISACTUAL="0" ISACTIVE="1")"});
  // Only house 10 has parameters, so house 11 shows what is stored when there are none.
  file(dir / "50" / "AS_HOUSES_PARAMS_20260101_a.XML", "PARAMS", "PARAM",
       {R"(OBJECTID="10" TYPEID="5" VALUE="141981" )" + in_force,
        R"(OBJECTID="10" TYPEID="7" VALUE="46718000001" )" + in_force});
}

TEST(GarImport, AHandWrittenSetShapedAsThePublishedOne) {
  fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
  const fs::path dir = NewTempDir("hand");
  WriteHandSet(dir);
  GarImportOptions opt;
  opt.gar_dir = dir.string();
  opt.out_path = (dir / "out.fdb").string();
  const GarImportCounts counts = ImportGar(opt);
  EXPECT_EQ(counts.objects, 5);  // not Старая (not active), not Ничья (no parent)
  // Objects 1, 2 and 5 have a code parameter; the partnership and its street, 3 and 4, have none.
  EXPECT_EQ(counts.objects_with_code, 3);
  // Houses 10 and 11.
  EXPECT_EQ(counts.houses, 2);
  // Ничья, whose parent 99 doesn't exist. The inactive Старая is dropped without being counted
  // here.
  EXPECT_EQ(counts.orphans, 1);
  EXPECT_EQ(counts.kladr.former_names, 1);
  Db db(opt.out_path);
  // Дубна keeps its code; Мира its street code; the partnership becomes a locality of
  // Дубна with the next free number, its street the first street number under it.
  EXPECT_EQ(
      db.Select("select N.NAME, S.SOCR, A.CODREG, A.CODDISTR, A.CODTOWN, A.CODPUNKT, "
                "A.CODSTREET, A.INDX, G.OBJECTID, G.KLADRCODE, G.OKTMO from CLADR2 A "
                "join CLNAME N on N.IDN = A.IDN join CLSOCR S on S.IDS = A.IDS join CLGAROBJ G "
                "on G.CODREG = A.CODREG and G.CODDISTR = A.CODDISTR and G.CODTOWN = A.CODTOWN "
                "and G.CODPUNKT = A.CODPUNKT and G.CODSTREET = A.CODSTREET order by G.OBJECTID"),
      (Rows{"МОСКОВСКАЯ|ОБЛ|50|0|0|0|0|0|1|5000000000000|~",
            "ДУБНА|Г|50|0|2|0|0|0|2|5000000200000|46718000",
            "СОСНОВЫЙ БОР|ТЕР. СНТ|50|0|2|1|0|0|3|~|~", "ЛЕСНАЯ|УЛ|50|0|2|1|1|0|4|~|~",
            "МИРА|УЛ|50|0|2|0|7|141980|5|50000002000000700|~"}));
  // The former name is stored under the town code of the object's present name, so a search for
  // Иваньково can lead to Дубна.
  EXPECT_EQ(db.Select("select NAME, SOCR, CODTOWN from CLALTNAME"), Rows{"ИВАНЬКОВО|Г|2"});
  // House 11 gets null for OKTMO and index: nothing is copied to it from its street or from house
  // 10.
  EXPECT_EQ(db.Select("select CODPUNKT, CODSTREET, HOUSENUM, KORP, OBJECTGUID, OKTMO, "
                      "POSTINDEX from CLGARHOUSE order by OBJECTID"),
            (Rows{"1|1|12||00000010-0000-0000-0000-000000000000|46718000001|141981",
                  "1|1|14|2|00000011-0000-0000-0000-000000000000|~|~"}));
  // The houses go into the KLADR house table as well. There a missing index is 0, while the
  // register's own table above has null.
  EXPECT_EQ(db.Select("select NAME, KORP, INDX from CLHOUSE order by 1"),
            (Rows{"12||141981", "14|2|0"}));
  // The inactive type is no type of the classifier.
  EXPECT_EQ(db.Select("select count(*) from CLSOCR where SOCR = 'АЛЛЕЯ'"), Rows{"0"});
  fs::remove_all(dir);
}

TEST(GarAnswers, TheServiceAddsTheIdsForEveryEngine) {
  test::RunningService service(1, std::chrono::seconds(30), {}, NORVIK_SAMPLE_GAR_DB);
  auto client = service.Client();
  // Both engines must give the same ids for the same address, whichever of them found it.
  for (const char* engine : {"match", "context"}) {
    const std::string body = std::string(R"({"address": ")") +
                             reinterpret_cast<const char*>(u8"г Муром ул Ленина д 5") +
                             R"(", "engine": ")" + engine + R"("})";
    const httplib::Result r = client->Post("/v1/correct", body, "application/json");
    // A request that got no answer yields an empty result, which must be ruled out before
    // r->status is read.
    ASSERT_TRUE(r) << engine;
    ASSERT_EQ(r->status, 200) << engine << " " << r->body;
    const nlohmann::json j = nlohmann::json::parse(r->body);
    // The answer may be a list or a single object. The reference points into j, which lives to the
    // end of this pass.
    const nlohmann::json& a = j.is_array() ? j[0] : j;
    EXPECT_EQ(a["parts"]["street"]["fias_id"], "c55b5998-6d94-5fc5-95d4-dd22085613ee") << engine;
    EXPECT_EQ(a["parts"]["house_fias_id"], "2d0c4f58-d342-558a-95f6-b408ab678718") << engine;
    EXPECT_EQ(a["parts"]["oktmo"], "33000005000") << engine;
  }
}

TEST(GarAnswers, SuggestionsCarryTheRegistersIdsInTheirParts) {
  // The query holds Cyrillic letters and blanks, so it is percent-encoded for the URL.
  const std::string path =
      "/v1/suggest?q=" +
      httplib::detail::encode_query_param(reinterpret_cast<const char*>(u8"г муром ул ленина"));
  // The same request goes to a service on each database. The code must be the same from both, and
  // only the register's ids may differ.
  for (const bool gar : {true, false}) {
    test::RunningService service(1, std::chrono::seconds(30), {},
                                 gar ? NORVIK_SAMPLE_GAR_DB : NORVIK_SAMPLE_DB);
    const httplib::Result r = service.Client()->Get(path);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    // list is a copy, since the parsed document is a temporary that is gone after this statement.
    const nlohmann::json list = nlohmann::json::parse(r->body)["suggestions"];
    ASSERT_FALSE(list.empty()) << r->body;
    const nlohmann::json& parts = list[0]["parts"];
    EXPECT_EQ(list[0]["code"], "330000050000012") << r->body;
    if (gar) {
      EXPECT_EQ(parts["region"]["fias_id"], "61c651ae-68d8-5e0e-ad68-4b31243e53be");
      EXPECT_EQ(parts["town"]["fias_id"], "5f4e49d7-b3cc-5bae-8194-314f20a7a9ad");
      EXPECT_EQ(parts["street"]["fias_id"], "c55b5998-6d94-5fc5-95d4-dd22085613ee");
      // The query names no house, so the house id is null, while OKTMO and OKATO are still given.
      EXPECT_EQ(parts["house_fias_id"], nullptr);
      EXPECT_EQ(parts["oktmo"], "33000005000");
      EXPECT_EQ(parts["okato"], "17435000000");
    } else {  // a KLADR import's suggestions are as they always were
      EXPECT_FALSE(parts["street"].contains("fias_id")) << r->body;
      EXPECT_FALSE(parts.contains("oktmo")) << r->body;
    }
  }
}

}  // namespace
}  // namespace norvik::classifier
