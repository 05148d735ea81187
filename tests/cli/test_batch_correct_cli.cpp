// norvik-cli run correct / check / correct-idx / replace over small tables, as a user
// runs them: the confirmation, the end message, the memo lines and the exit status.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "dbf_fixture.h"
#include "file_bytes.h"
#include "python_dbf.h"
#include "text/utf8_cp1251.h"

extern char** environ;

namespace norvik::test {
namespace {

namespace fs = std::filesystem;

class BatchCorrectCli : public ::testing::Test {
 protected:
  void SetUp() override { path_ = TempTablePath("batch-correct-cli"); }
  void TearDown() override { fs::remove(path_); }
  void WriteAddresses(const Rows& sources) {
    Rows rows;
    for (const auto& s : sources) rows.push_back({s.at(0), "", ""});
    WriteTable(path_, {CharField("ADRFACT", 120), CharField("ADRNEW", 200), NumField("MARK", 2)},
               rows);
  }
  static std::string U(const std::string& cp1251) { return Cp1251ToUtf8(cp1251); }
  std::string path_;
};

TEST_F(BatchCorrectCli, CorrectWithYes) {
  WriteAddresses({{"муром г,ленина ул"}, {""}, {"ЖУК ЖУК, ЖУК ЖУК"}});
  CliRun r = RunCli({"run", "correct", path_, "--context", "--yes"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  // The memo line on stdout: the time taken (the end message is not repeated there).
  ASSERT_EQ(r.out.size(), 1u) << r.err;
  EXPECT_EQ(r.out[0].rfind(U("  Затрачено 00."), 0), 0u) << r.out[0];
  // The prompt and the end message, once, on stderr.
  EXPECT_NE(r.err.find(U("Начать коррекцию адресов в поле \"ADRFACT\" таблицы " + path_ + "?")),
            std::string::npos)
      << r.err;
  const std::string end = U("3 записи с 1 ошибкой (записано 2, сбоев 0, осталось 0)\n");
  ASSERT_NE(r.err.find(end), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(end, r.err.find(end) + 1), std::string::npos) << r.err;
  Rows after = ReadTable(path_);
  EXPECT_EQ(U(after[0][1]), U(",602267,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,ЛЕНИНА УЛ,,,"));
  EXPECT_EQ(after[0][2], "0");
  EXPECT_EQ(after[1], (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(after[2][2], "4");
}

// Without an engine named, the correction is the match engine's: its text and its mark.
TEST_F(BatchCorrectCli, CorrectWithTheMatchEngineByDefault) {
  WriteAddresses({{"муром ленина д 5"}, {"ЖУК ЖУК, ЖУК ЖУК"}});
  CliRun r = RunCli({"run", "correct", path_, "--yes"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(U("2 записи с 1 ошибкой")), std::string::npos) << r.err;
  Rows after = ReadTable(path_);
  EXPECT_EQ(U(after[0][1]), U(",602267,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,ЛЕНИНА УЛ,5,,"));
  EXPECT_EQ(after[0][2], "0");
  EXPECT_EQ(after[1][2], "5");
  r = RunCli({"run", "correct", path_, "--engine", "match", "--context", "--yes"}, "");
  EXPECT_EQ(r.status, 1);
}

// A table whose name has Cyrillic letters opens, and the prompt shows its name as typed.
TEST_F(BatchCorrectCli, CyrillicTableName) {
  // (The process's id keeps two suites on one machine apart.)
  const fs::path cyr =
      fs::path(path_).parent_path() / (U("адреса-norvik-") + std::to_string(getpid()) + ".dbf");
  WriteAddresses({{"1 квартал, д 5"}});
  fs::rename(path_, cyr);
  CliRun r = RunCli({"run", "replace", cyr.string(), "--yes"}, "");
  const std::string text = ReadTable(cyr.string()).at(0).at(0);
  fs::remove(cyr);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(U("таблицы ") + cyr.string() + "?"), std::string::npos) << r.err;
  EXPECT_EQ(U(text), U("1-Й КВАРТАЛ, Д 5"));
}

// A table or list that cannot be read is named on the terminal as typed, Cyrillic letters
// included. (The expected names are spelled in UTF-8 bytes:
// "\xD0\x90\xD0\xB4\xD1\x80\xD0\xB5\xD1\x81\xD0\xB0" is "Адреса".)
TEST_F(BatchCorrectCli, UnreadableFileIsNamedInUtf8) {
  const std::string dir = fs::path(path_).parent_path().string();
  struct Case {
    std::string name;  // the file, UTF-8
    const char* bytes;  // its content; nullptr: no such file
    std::string shown;  // the end of the message on stderr, UTF-8
  };
  const Case cases[] = {
      {"\xD0\x90\xD0\xB4\xD1\x80\xD0\xB5\xD1\x81\xD0\xB0-norvik.dbf", nullptr,
       "/\xD0\x90\xD0\xB4\xD1\x80\xD0\xB5\xD1\x81\xD0\xB0-norvik.dbf: " +
           U("не открывается: нет такого файла или папки\n")},
      {"\xD0\x90\xD0\xB4\xD1\x80\xD0\xB5\xD1\x81\xD0\xB0-norvik.dbf", "not a dbf!",
       "/\xD0\x90\xD0\xB4\xD1\x80\xD0\xB5\xD1\x81\xD0\xB0-norvik.dbf: " +
           U("не таблица DBF: в файле 10 байт, меньше, чем нужно заголовку\n")},
      {"\xD0\x90\xD0\xB4\xD1\x80\xD0\xB5\xD1\x81\xD0\xB0-norvik.csv", nullptr,
       "/\xD0\x90\xD0\xB4\xD1\x80\xD0\xB5\xD1\x81\xD0\xB0-norvik.csv: " + U("нет такого файла\n")},
      {"\xD0\x90\xD0\xB4\xD1\x80\xD0\xB5\xD1\x81\xD0\xB0-norvik.csv", "A,B\n\"open",
       "/\xD0\x90\xD0\xB4\xD1\x80\xD0\xB5\xD1\x81\xD0\xB0-norvik.csv: " +
           U("строка 2: ошибка CSV: незакрытые кавычки или текст после закрывающей кавычки\n")},
  };
  for (const Case& c : cases) {
    const std::string file = dir + "/" + c.name;
    SCOPED_TRACE(file);
    if (c.bytes) Spit(file, c.bytes);
    CliRun r = RunCli({"run", "correct", file, "--yes"}, "");
    fs::remove(file);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "norvik-cli: " + dir + c.shown);
  }
}

// No --yes and no terminal to answer on: nothing is done, the status says so.
TEST_F(BatchCorrectCli, WithoutYesAndNoTerminalNothingIsDone) {
  WriteAddresses({{"муром г,ленина ул"}});
  const std::string before = Slurp(path_);
  for (const char* run : {"correct", "check", "correct-idx", "replace"}) {
    SCOPED_TRACE(run);
    // The table is checked before the question: correct-idx needs its own fields.
    const std::vector<std::string> fields =
        std::string(run) == "correct-idx"
            ? std::vector<std::string>{"--field-old-index",     "MARK",
                                       "--field-index-address", "ADRFACT",
                                       "--field-new-index",     "MARK"}
            : std::vector<std::string>{};
    std::vector<std::string> args = {"run", run, path_};
    args.insert(args.end(), fields.begin(), fields.end());
    CliRun r = RunCli(args, "");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(U("ничего не сделано, ") + path_ + U(" не изменен")), std::string::npos)
        << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(Slurp(path_), before);
  }
}

TEST_F(BatchCorrectCli, FieldRolesAndOptions) {
  WriteAddresses({{"муром г,ленина ул"}});
  // --no-context, no mark field, the result into the source field.
  CliRun r = RunCli(
      {"run", "correct", path_, "--no-context", "--field-mark", "", "--field-target", "", "--yes"},
      "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadTable(path_).at(0),
            (std::vector<std::string>{",602267,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,ЛЕНИНА УЛ,,,", "", ""}));
}

TEST_F(BatchCorrectCli, MissingFieldEndsTheRunWithTheTableLayersError) {
  WriteAddresses({{"муром г,ленина ул"}});
  const std::string before = Slurp(path_);
  CliRun r = RunCli({"run", "correct", path_, "--field-target", U("НОВЫЙ"), "--yes"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(U("НОВЫЙ")), std::string::npos) << r.err;
  // Refused before the question: no prompt, no end message, no time taken.
  EXPECT_EQ(r.err.find(U("Начать")), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(Slurp(path_), before);
}

TEST_F(BatchCorrectCli, CheckCorrectIdxAndReplace) {
  WriteAddresses({{"МУРОМ Г,НЕБЫВАЛАЯ УЛ"}});
  CliRun r = RunCli({"run", "check", path_, "--yes"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(U("1 запись с 1 ошибкой")), std::string::npos) << r.err;
  EXPECT_EQ(ReadTable(path_).at(0).at(1), "602200,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,,,,");

  WriteTable(path_, {NumField("IDX", 6), CharField("ADDRESS", 60), NumField("IDXNEW", 6)},
             {{"100000", "муром г ленина ул", ""}});
  r = RunCli({"run", "correct-idx", path_, "--yes"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadTable(path_).at(0).at(2), "602267");

  WriteAddresses({{"1 квартал, д 5"}});
  r = RunCli({"run", "replace", path_, "--yes"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(U("1 замена")), std::string::npos) << r.err;
  EXPECT_EQ(ReadTable(path_).at(0).at(0), "1-Й КВАРТАЛ, Д 5");
  r = RunCli({"run", "replace", path_, "--replace", U("д=дом"), "--from-start", "--yes"}, "");
  EXPECT_NE(r.err.find(U("0 замен")), std::string::npos) << r.err;
}

// Another program holding path locked (python3's fcntl.lockf, a POSIX record lock, shared
// or exclusive) until the object goes.
class PythonLock {
 public:
  PythonLock(const std::string& path, bool exclusive) : ready_(path + ".locked") {
    fs::remove(ready_);
    std::vector<std::string> argv = {
        kPython,
        "-c",
        "import fcntl, sys, time\n"
        "f = open(sys.argv[1], 'r+b' if sys.argv[3] == 'ex' else 'rb')\n"
        "fcntl.lockf(f, fcntl.LOCK_EX if sys.argv[3] == 'ex' else fcntl.LOCK_SH)\n"
        "open(sys.argv[2], 'w').close()\n"
        "time.sleep(60)\n",
        path,
        ready_,
        exclusive ? "ex" : "sh"};
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    if (posix_spawn(&pid_, kPython, nullptr, nullptr, cargv.data(), environ) != 0) pid_ = -1;
    for (int i = 0; i < 500 && pid_ > 0 && !fs::exists(ready_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~PythonLock() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    fs::remove(ready_);
  }
  bool Holding() const { return pid_ > 0 && fs::exists(ready_); }

 private:
  std::string ready_;
  pid_t pid_ = -1;
};

// A table another program has locked: a run that writes is refused at once, before its
// question, with nothing written; one that only reads shares a reader's lock but not a
// writer's.
TEST_F(BatchCorrectCli, ATableAnotherProgramHoldsIsRefused) {
  if (!HavePythonDbf()) GTEST_SKIP() << "no /usr/bin/python3";
  WriteAddresses({{"муром г,ленина ул"}});
  const std::string before = Slurp(path_);
  const std::string report = path_ + ".txt";
  {
    PythonLock reader(path_, /*exclusive=*/false);
    ASSERT_TRUE(reader.Holding());
    CliRun r = RunCli({"run", "correct", path_, "--yes"}, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(U(path_ + ": таблица занята другой программой")), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find(U("Начать")), std::string::npos) << r.err;
    EXPECT_EQ(Slurp(path_), before);
    r = RunCli({"export", path_, "--out", report, "--yes"}, "");
    EXPECT_EQ(r.status, 0) << r.err;
  }
  {
    PythonLock writer(path_, /*exclusive=*/true);
    ASSERT_TRUE(writer.Holding());
    CliRun r = RunCli({"export", path_, "--out", report, "--yes"}, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(U("таблица занята другой программой")), std::string::npos) << r.err;
  }
  fs::remove(report);
  // Let go, the table is free again.
  CliRun r = RunCli({"run", "correct", path_, "--yes"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
}

// The language byte decides the code page: a 1251 table (0xC9) is read and written in
// 1251 without a switch, and python3-dbf reads what the run wrote; a switch against the
// byte is refused with nothing written; a switch decides for a byte of 0.
TEST_F(BatchCorrectCli, TheLanguageByteDecidesTheCodePage) {
  const std::vector<dbf::FieldDef> fields = {CharField("ADRFACT", 120), CharField("ADRNEW", 200),
                                             NumField("MARK", 2)};
  const std::string want = ",602267,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,ЛЕНИНА УЛ,,,";
  WriteTable(path_, fields, {{"муром г,ленина ул «1»", "", ""}}, dbf::CodePage::k1251);
  CliRun r = RunCli({"run", "correct", path_, "--context", "--yes"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  // «» have no 866 form: they come through as they are.
  const std::string engine = ",МУРОМ Г,ЛЕНИНА УЛ,«1»";
  EXPECT_EQ(ReadTable(path_, dbf::CodePage::k1251).at(0).at(1), engine);
  if (HavePythonDbf()) {
    EXPECT_EQ(PythonRecords(path_),
              std::vector<std::string>{U("муром г,ленина ул «1»\t" + engine + "\t2")});
  }
  // --cp866 against the byte: refused before the question, nothing written.
  const std::string written = Slurp(path_);
  r = RunCli({"run", "correct", path_, "--context", "--cp866", "--yes"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(U("кодовая страница таблицы 1251 (байт языка 0xC9), а задана 866")),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find(U("Начать")), std::string::npos) << r.err;
  EXPECT_EQ(Slurp(path_), written);
  // An 866 table with --cp1251: refused the same way.
  WriteAddresses({{"муром г,ленина ул"}});
  r = RunCli({"run", "correct", path_, "--context", "--cp1251", "--yes"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(U("кодовая страница таблицы 866 (байт языка 0x26), а задана 1251")),
            std::string::npos)
      << r.err;
  // A byte of 0: the switch decides (1251 here), and the byte stays 0.
  WriteTable(path_, fields, {{"муром г,ленина ул", "", ""}}, dbf::CodePage::k1251);
  std::string b = Slurp(path_);
  b[29] = 0;
  Spit(path_, b);
  r = RunCli({"run", "correct", path_, "--context", "--cp1251", "--yes"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadTable(path_, dbf::CodePage::k1251).at(0).at(1), want);
  EXPECT_EQ(Slurp(path_)[29], '\0');
  EXPECT_NE(RunCli({"run", "correct", path_, "--cp1251", "--cp866", "--yes"}, "").status, 0);
}

// A run writes its result into a memo field in place, and python3-dbf reads it.
TEST_F(BatchCorrectCli, ResultsGoIntoAMemoField) {
  WriteTable(
      path_,
      {CharField("ADRFACT", 120), {"NOTE", dbf::FieldType::kMemo, 10, 0, 10}, NumField("MARK", 2)},
      {{"муром г,ленина ул", "старое примечание", ""}, {"ЖУК ЖУК", "", ""}});
  CliRun r = RunCli({"run", "correct", path_, "--field-target", "NOTE", "--yes"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  const Rows after = ReadTable(path_);
  EXPECT_EQ(after.at(0).at(1), ",602267,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,ЛЕНИНА УЛ,,,");
  EXPECT_EQ(after.at(1).at(1), ",ЖУК ЖУК");
  if (HavePythonDbf()) {
    std::vector<std::string> want;
    for (const auto& row : after) want.push_back(U(row[0] + "\t" + row[1] + "\t" + row[2]));
    EXPECT_EQ(PythonRecords(path_), want);
  }
  fs::remove(fs::path(path_).replace_extension(".dbt"));
}

}  // namespace
}  // namespace norvik::test
