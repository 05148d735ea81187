// What a table run writes, seen from the command line: an output that would land on a file
// the run reads is refused with nothing written; a result too long for its field is a
// record to look at (mark 9, "обрезано N", status 2); a file size limit is a full disk;
// messages about a list name the operator's file and its columns; a line that is not
// UTF-8 gives a JSON object with the error under --json.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_runner.h"
#include "dbf_fixture.h"
#include "file_bytes.h"
#include "text/utf8_cp1251.h"

namespace norvik::test {
namespace {

namespace fs = std::filesystem;

std::string U(const std::string& cp1251) { return Cp1251ToUtf8(cp1251); }

class RunOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("norvik-run-outputs-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

dbf::FieldDef MemoField(const std::string& name) {
  return {name, dbf::FieldType::kMemo, 10, 0, 10};
}

// Every spelling of an output that is a file the run reads: the run is refused before it
// writes anything, and the table and its memo file keep their bytes.
TEST_F(RunOutputs, AnOutputOverAFileTheRunReadsIsRefused) {
  const std::string table = Path("m.dbf"), memo = Path("m.dbt");
  WriteTable(
      table,
      {CharField("ADRFACT", 120), CharField("ADRNEW", 120), MemoField("NOTE"), NumField("MARK", 2)},
      {{"муром г,ленина ул", "", "заметка первой записи"}});
  ASSERT_TRUE(fs::exists(memo));
  fs::create_directories(Path("sub"));
  fs::create_hard_link(table, Path("hard.dbf"));
  fs::create_symlink(memo, Path("link.dbt"));
  const std::string db = Path("cladr.fdb");
  fs::copy_file(SampleDbPath(), db);
  struct Case {
    const char* what;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"the memo file", memo},
      {"an output whose memo file is the source's", Path("m.out")},
      {"the table by another spelling", Path("sub/../m.dbf")},
      {"a hard link to the table", Path("hard.dbf")},
      {"a symbolic link to the memo file", Path("link.dbt")},
      {"the classifier database", db},
  };
  ASSERT_FALSE(cases.empty());
  const std::string table_bytes = Slurp(table), memo_bytes = Slurp(memo), db_bytes = Slurp(db);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CliRun r = RunCli({"run", "correct", table, "--yes", "--out", c.out}, "", db);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(U("вывод записал бы поверх файла, который прогон читает")),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find(U("Начать")), std::string::npos) << "asked: " << r.err;
    EXPECT_EQ(Slurp(table), table_bytes);
    EXPECT_EQ(Slurp(memo), memo_bytes);
    EXPECT_EQ(Slurp(db), db_bytes);
  }
  // A new file beside them is written, with the memo texts.
  const CliRun ok = RunCli({"run", "correct", table, "--yes", "--out", Path("new.dbf")}, "", db);
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(U(ReadTable(Path("new.dbf")).at(0).at(2)), U("заметка первой записи"));
  EXPECT_EQ(Slurp(memo), memo_bytes);
}

// A target field too short for the result: the record holds the result cut to the field,
// its mark says to look at it (9), the end message counts it, and the status is 2.
TEST_F(RunOutputs, AResultCutToItsFieldIsMarkedCountedAndFailsTheStatus) {
  const std::string wide = Path("wide.dbf"), narrow = Path("narrow.dbf");
  const Rows rows = {{"муром г,ленина ул", "", ""}, {"", "", ""}};
  WriteTable(wide, {CharField("ADRFACT", 120), CharField("ADRNEW", 200), NumField("MARK", 2)},
             rows);
  WriteTable(narrow, {CharField("ADRFACT", 120), CharField("ADRNEW", 30), NumField("MARK", 2)},
             rows);
  const CliRun whole = RunCli({"run", "correct", wide, "--yes"}, "");
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string result = ReadTable(wide).at(0).at(1);
  ASSERT_GT(result.size(), 30u) << "the sample's result must be longer than the narrow field";
  ASSERT_EQ(ReadTable(wide).at(0).at(2), "0");

  const CliRun cut = RunCli({"run", "correct", narrow, "--yes"}, "");
  EXPECT_EQ(cut.status, 2) << cut.err;
  EXPECT_NE(cut.err.find(U("обрезано 1")), std::string::npos) << cut.err;
  const Rows now = ReadTable(narrow);
  EXPECT_EQ(now.at(0).at(1), result.substr(0, 30));
  EXPECT_EQ(now.at(0).at(2), "9");
  EXPECT_EQ(now.at(1), rows.at(1)) << "an empty record is left alone";
}

// A file size limit reached part-way: no signal ends the process, the error is the limit's
// (no word of the database), the records below the limit are written, every record is
// whole, and a run without the limit completes the table.
TEST_F(RunOutputs, AFileSizeLimitIsAFullDisk) {
  const std::string table = Path("big.dbf");
  std::vector<dbf::FieldDef> fields = {CharField("ADRFACT", 254)};
  for (const char* f : {"F1", "F2", "F3"}) fields.push_back(CharField(f, 254));
  constexpr int kRecords = 2000;  // 1017 bytes each: about 2 MB
  Rows rows(kRecords, std::vector<std::string>{"1 КВАРТАЛ, Д 5", "x", "y", "z"});
  WriteTable(table, fields, rows);
  const std::string out = Path("out.txt"), err = Path("err.txt");
  constexpr long kLimit = 1 << 20;
  const std::string cmd = "prlimit --fsize=" + std::to_string(kLimit) + " " +
                          ShellQuote(NORVIK_CLI) + " run replace " + ShellQuote(table) +
                          " --replace --yes >" + ShellQuote(out) + " 2>" + ShellQuote(err);
  const int rc = std::system(cmd.c_str());
  const std::string e = Slurp(err);
  ASSERT_TRUE(WIFEXITED(rc)) << e;
  EXPECT_EQ(WEXITSTATUS(rc), 1) << e;
  EXPECT_NE(e.find(U("файл достиг предельного размера")), std::string::npos) << e;
  EXPECT_EQ(e.find("signal"), std::string::npos) << e;
  EXPECT_EQ(e.find("database"), std::string::npos) << e;
  // Records wholly below the limit: the header is 32 + 4 * 32 + 1 bytes.
  const long header = 32 + 4 * 32 + 1, record = 1 + 4 * 254;
  const long below = (kLimit - header) / record;
  EXPECT_NE(e.find(U(" (записано " + std::to_string(below) + ", сбоев 0, осталось ")),
            std::string::npos)
      << e;
  const Rows now = ReadTable(table);
  ASSERT_EQ(now.size(), rows.size());
  for (long i = 0; i < kRecords; ++i) {
    const std::string want = i < below ? "1-Й КВАРТАЛ, Д 5" : "1 КВАРТАЛ, Д 5";
    ASSERT_EQ(U(now[i][0]), U(want)) << "record " << i + 1;
    ASSERT_EQ(now[i][3], "z") << "record " << i + 1;
  }
  const CliRun again = RunCli({"run", "replace", table, "--replace", "--yes"}, "");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(U(ReadTable(table).back()[0]), U("1-Й КВАРТАЛ, Д 5"));
}

// A field role the list lacks: the message names the list as the operator gave it and
// lists its columns, not the working copy's hidden folder and names.
TEST_F(RunOutputs, AMissingColumnNamesTheListAndItsColumns) {
  const std::string list = Path(U("клиенты.csv"));
  Spit(list, U("N,Адрес клиента,Заметка\n1,муром г,x\n"));
  const CliRun r = RunCli({"run", "correct", list, "--yes", "--field-address", U("Адрес")}, "");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(
      r.err.find(list + U(": нет столбца \"Адрес\" (есть столбцы: N, Адрес клиента, Заметка")),
      std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find(".norvik-"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("work.dbf"), std::string::npos) << r.err;
}

// A list wider than a working table can be: refused naming the list, never the copy.
TEST_F(RunOutputs, AListTooWideIsRefusedNamingTheList) {
  const std::string list = Path("wide.csv");
  std::string header = "ADRFACT", row = U("муром");
  for (int i = 1; i < 300; ++i) {
    header += ",C" + std::to_string(i);
    row += ",x";
  }
  Spit(list, header + "\n" + row + "\n");
  const CliRun r = RunCli({"run", "correct", list, "--yes"}, "");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "norvik-cli: " + list +
                       U(": в списке 302 столбцов с добавленными, а обработать "
                         "можно не больше 255\n"));
}

// correct --json -: every output line is a JSON object, the one of a line that is not
// UTF-8 with its line number and the error.
TEST_F(RunOutputs, JsonLinesStayJsonForALineThatIsNotUtf8) {
  const CliRun r = RunCli({"correct", "--json", "-"}, U("муром г,ленина ул") + "\n\xFF\xFE ул\n\n");
  EXPECT_EQ(r.status, 1) << r.err;
  ASSERT_EQ(r.out.size(), 3u) << r.err;
  for (const std::string& line : r.out) {
    SCOPED_TRACE(line);
    nlohmann::json j;
    ASSERT_NO_THROW(j = nlohmann::json::parse(line));
    EXPECT_TRUE(j.is_object());
  }
  const nlohmann::json bad = nlohmann::json::parse(r.out[1]);
  EXPECT_EQ(bad.value("line", 0), 2);
  EXPECT_FALSE(bad.value("error", std::string()).empty());
}

// Every message the core gives the operator for a file or database it cannot use is
// Russian and names that file: none is Latin only.
TEST_F(RunOutputs, CoreMessagesAreRussianAndNameTheFile) {
  const std::string table = Path("t.dbf"), junk = Path("junk.dbf"), csv = Path("bad.csv"),
                    xlsx = Path("bad.xlsx"), missing = Path("missing.dbf"), db = Path("none.fdb");
  WriteTable(table, {CharField("ADRFACT", 60), CharField("ADRNEW", 60), NumField("MARK", 1)},
             {{"муром"}});
  Spit(junk, "not a table at all");
  Spit(csv, "A,B\n\"open");
  Spit(xlsx, "PK but no archive");
  struct Case {
    std::vector<std::string> args;
    std::string named;  // the file the message must name
    std::string db = SampleDbPath();
  };
  const std::vector<Case> cases = {
      {{"run", "correct", missing, "--yes"}, missing},
      {{"run", "correct", junk, "--yes"}, junk},
      {{"run", "correct", table, "--yes", "--field-target", "NOPE"}, table},
      {{"run", "correct", csv, "--yes"}, csv},
      {{"run", "correct", xlsx, "--yes"}, xlsx},
      {{"correct", U("муром")}, db, db},
      {{"run", "check", table, "--yes"}, db, db},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const CliRun r = RunCli(c.args, "", c.db);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::size_t at = r.err.rfind("norvik-cli: ");
    ASSERT_NE(at, std::string::npos) << r.err;
    const std::string message = r.err.substr(at);
    const bool cyrillic =
        message.find('\xD0') != std::string::npos || message.find('\xD1') != std::string::npos;
    EXPECT_TRUE(cyrillic) << message;
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace norvik::test
