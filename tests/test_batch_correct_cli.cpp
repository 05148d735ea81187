// norvik-cli run correct / check / correct-idx / replace over small tables, as a user
// runs them: the confirmation, the end message, the memo lines and the exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "dbf_fixture.h"
#include "file_bytes.h"
#include "text/utf8_cp1251.h"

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
  CliRun r = RunCli({"run", "correct", path_, "--yes"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  // The memo line on stdout: the time taken (the end message is not repeated there).
  ASSERT_EQ(r.out.size(), 1u) << r.err;
  EXPECT_EQ(r.out[0].rfind(U("  Затрачено 00."), 0), 0u) << r.out[0];
  // The prompt and the end message, once, on stderr.
  EXPECT_NE(r.err.find(U("Начать коррекцию адресов в поле \"ADRFACT\" таблицы " + path_ + "?")),
            std::string::npos)
      << r.err;
  const std::string end = U("3 записей с 1 ошибками (записано 2, сбоев 0, осталось 0)\n");
  ASSERT_NE(r.err.find(end), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(end, r.err.find(end) + 1), std::string::npos) << r.err;
  Rows after = ReadTable(path_);
  EXPECT_EQ(U(after[0][1]), U(",602267,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,ЛЕНИНА УЛ,,,"));
  EXPECT_EQ(after[0][2], "0");
  EXPECT_EQ(after[1], (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(after[2][2], "4");
}

// A table whose name has Cyrillic letters opens, and the prompt shows its name as typed.
TEST_F(BatchCorrectCli, CyrillicTableName) {
  const fs::path cyr = fs::path(path_).parent_path() / U("адреса-norvik.dbf");
  WriteAddresses({{"1 квартал, д 5"}});
  fs::rename(path_, cyr);
  CliRun r = RunCli({"run", "replace", cyr.string(), "--yes"}, "");
  const std::string text = ReadTable(cyr.string()).at(0).at(0);
  fs::remove(cyr);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(U("таблицы ") + cyr.string() + "?"), std::string::npos) << r.err;
  EXPECT_EQ(U(text), U("1-Й КВАРТАЛ, Д 5"));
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
            ? std::vector<std::string>{"--field-old-index", "MARK", "--field-index-address",
                                       "ADRFACT", "--field-new-index", "MARK"}
            : std::vector<std::string>{};
    std::vector<std::string> args = {"run", run, path_};
    args.insert(args.end(), fields.begin(), fields.end());
    CliRun r = RunCli(args, "");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("nothing done"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(Slurp(path_), before);
  }
}

TEST_F(BatchCorrectCli, FieldRolesAndOptions) {
  WriteAddresses({{"муром г,ленина ул"}});
  // --no-context, no mark field, the result into the source field.
  CliRun r = RunCli({"run", "correct", path_, "--no-context", "--field-mark", "",
                     "--field-target", "", "--yes"},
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
  EXPECT_NE(r.err.find(U("1 записей с 1 ошибками")), std::string::npos) << r.err;
  EXPECT_EQ(ReadTable(path_).at(0).at(1), "602200,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,,,,");

  WriteTable(path_, {NumField("IDX", 6), CharField("ADDRESS", 60), NumField("IDXNEW", 6)},
             {{"100000", "муром г ленина ул", ""}});
  r = RunCli({"run", "correct-idx", path_, "--yes"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadTable(path_).at(0).at(2), "602267");

  WriteAddresses({{"1 квартал, д 5"}});
  r = RunCli({"run", "replace", path_, "--yes"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(U("1 замен")), std::string::npos) << r.err;
  EXPECT_EQ(ReadTable(path_).at(0).at(0), "1-Й КВАРТАЛ, Д 5");
  r = RunCli({"run", "replace", path_, "--replace", U("д=дом"), "--from-start", "--yes"}, "");
  EXPECT_NE(r.err.find(U("0 замен")), std::string::npos) << r.err;
}

}  // namespace
}  // namespace norvik::test
