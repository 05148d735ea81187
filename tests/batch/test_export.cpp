// "DBF to Text": fitting values to columns, the column layout, the file and the table
// definition left in the report memo; norvik-cli export.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "batch/pad_to_width.h"
#include "batch/run_dbf_to_text.h"
#include "case_file.h"
#include "cli_runner.h"
#include "dbf_fixture.h"
#include "file_bytes.h"
#include "sample_db.h"
#include "test_check_util.h"
#include "text/utf8_cp1251.h"

namespace norvik::test {
namespace {

namespace fs = std::filesystem;

std::string Blanks(std::size_t n) { return std::string(n, ' '); }

TEST(PadToWidth, Cases) {
  for (const Case& c : LoadCases("batch/export_pad.txt")) {
    EXPECT_EQ(batch::PadToWidth(c[0], std::stoi(c[1]), c[2] == "L"), c[3]) << c.where();
    // The appending form leaves what the line held and adds the same text.
    std::string line = "|";
    batch::AppendPadded(line, c[0], std::stoi(c[1]), c[2] == "L");
    EXPECT_EQ(line, "|" + c[3]) << c.where();
  }
}

TEST(PadToWidth, WidthAndTextAreTakenAsAtMost255) {
  EXPECT_EQ(batch::PadToWidth("AB", 300, true), "AB" + Blanks(253));
  EXPECT_EQ(batch::PadToWidth("AB", 300, false), Blanks(253) + "AB");
  const std::string long_text(300, 'Z');
  EXPECT_EQ(batch::PadToWidth(long_text, 255, false), std::string(255, 'Z'));
  // A field name in the table definition is cut to 12.
  EXPECT_EQ(batch::PadToWidth("ABCDEFGHIJKLMNOP", 12, true), "ABCDEFGHIJKL");
}

class Export : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = TempTablePath("export");
    out_ = path_ + ".txt";
    session_ = std::make_unique<Session>(op_, path_ + ".ini");
    session_->file.fedtDBF = path_;
  }
  void TearDown() override {
    session_.reset();
    for (const std::string& p : {path_, out_, path_ + ".ini"}) fs::remove(p);
  }
  static std::vector<dbf::FieldDef> Fields() {
    return {CharField("X", 1),
            NumField("N", 5),
            {"F", dbf::FieldType::kNumeric, 10, 2, 10},
            CharField("L", 254),
            {"D", dbf::FieldType::kDate, 8, 0, 8},
            {"LOG", dbf::FieldType::kLogical, 1, 0, 1}};
  }
  Session& S() { return *session_; }
  RecordingOperator op_;
  std::unique_ptr<Session> session_;
  std::string path_, out_;
};

TEST_F(Export, ColumnsByKindAndDisplayWidth) {
  const std::string longer(120, 'Q');
  WriteTable(path_, Fields(), {{"A", "42", "3.5", longer, "20261222", "T"}, {}});
  op_.memo = {"left from before"};
  batch::RunOutcome out = batch::RunDBF2Txt(S(), out_);
  ASSERT_TRUE(out.confirmed);
  EXPECT_EQ(out.counters.n, 2);
  EXPECT_EQ(op_.messages, std::vector<std::string>{"OK (записано 2, сбоев 0, осталось 0)"});
  ASSERT_EQ(op_.questions.size(), 1u);
  EXPECT_EQ(U(op_.questions[0]), U("Вывести данные в файл?"));
  EXPECT_TRUE(S().tblDBF.IsOpen());  // left open, at its end
  EXPECT_TRUE(S().tblDBF.Eof());

  // X: 1 character, 4 wide; N: integer, 10 wide, right; F: 2 decimals, 16 wide, right;
  // L: 254 declared, shown 100 in the grid, written whole (254 wide); D and LOG: other
  // kinds at their width, right.
  const std::string header = "X" + Blanks(3) + " " + "N" + Blanks(9) + " " + "F" + Blanks(15) +
                             " " + "L" + Blanks(253) + " " + "D" + Blanks(7) + " " + "L" + " ";
  const std::string first = "A" + Blanks(3) + " " + Blanks(8) + "42" + " " + Blanks(12) + "3.50" +
                            " " + longer + Blanks(254 - 120) + " " + "20261222" + " " + "T" + " ";
  const std::string blank = Blanks(4 + 1 + 10 + 1 + 16 + 1 + 254 + 1 + 8 + 1 + 1 + 1);
  EXPECT_EQ(Slurp(out_), header + "\r\n" + first + "\r\n" + blank + "\r\n");

  const std::vector<std::string> script = {
      "Table " + path_ + " to Text", "CREATE TABLE " + fs::path(path_).filename().string() + "(",
      "   X            CHAR(4),",    "   N            CHAR(10),",
      "   F            CHAR(16),",   "   L            CHAR(254),",
      "   D            CHAR(8),",    "   LOG          CHAR(1),",
      "   CRLF      CHAR(3)",        ");"};
  EXPECT_EQ(op_.memo, script);
}

TEST_F(Export, EmptyTableGivesTheHeaderAlone) {
  WriteTable(path_, {CharField("NAME", 3), NumField("IDX", 6)}, {});
  batch::RunDBF2Txt(S(), out_);
  // The header is fitted to the columns too: NAME to its 3 characters.
  EXPECT_EQ(Slurp(out_), "NAM " + std::string("IDX") + Blanks(7) + " " + "\r\n");
}

TEST_F(Export, FieldsFrom129OnAreLeftAlignedAndNotInTheScript) {
  std::vector<dbf::FieldDef> fields;
  std::vector<std::string> row;
  for (int k = 1; k <= 130; ++k) {
    fields.push_back(NumField("N" + std::to_string(k), 1));
    row.push_back("5");
  }
  WriteTable(path_, fields, {row});
  batch::RunDBF2Txt(S(), out_);
  std::string want;
  for (int k = 1; k <= 128; ++k) want += Blanks(9) + "5 ";
  want += "5 5 ";
  const std::string text = Slurp(out_);
  const std::size_t eol = text.find("\r\n");
  ASSERT_NE(eol, std::string::npos);
  EXPECT_EQ(text.substr(eol + 2), want + "\r\n");
  ASSERT_EQ(op_.memo.size(), 2u + 128u + 2u);
  EXPECT_EQ(op_.memo[129], "   N128         CHAR(10),");
}

TEST_F(Export, FileThatCannotBeCreatedEndsTheRunWithItsError) {
  WriteTable(path_, {CharField("NAME", 3)}, {{"ABC"}});
  const std::string nowhere =
      (fs::temp_directory_path() / "norvik-no-such-dir" / "REPORT.TXT").string();
  EXPECT_THROW(batch::RunDBF2Txt(S(), nowhere), std::runtime_error);
  EXPECT_EQ(op_.memo, std::vector<std::string>{"Table " + path_ + " to Text"});
  EXPECT_TRUE(op_.messages.empty());  // no "OK"
  EXPECT_FALSE(fs::exists(nowhere));
}

// The export only reads: it opens the table read only, beside another reader, and works
// on a file nobody may write.
TEST_F(Export, ReadsTheTableReadOnlyBesideAnotherReader) {
  WriteTable(path_, {CharField("NAME", 3)}, {{"ABC"}});
  fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string before = Slurp(path_);
  dbf::Table other;
  other.Open(path_, dbf::CodePage::k866, /*read_only=*/true);
  batch::RunOutcome out = batch::RunDBF2Txt(S(), out_);
  EXPECT_EQ(out.counters.n, 1);
  EXPECT_TRUE(S().tblDBF.ReadOnly());
  S().tblDBF.Close();
  EXPECT_EQ(Slurp(out_), "NAM \r\nABC \r\n");  // a 3-wide column
  EXPECT_EQ(Slurp(path_), before);
  fs::permissions(path_, fs::perms::owner_write, fs::perm_options::add);
}

// A run that fails part way leaves the earlier file as it was and nothing beside it.
TEST_F(Export, FailedRunLeavesTheEarlierFile) {
  WriteTable(path_, {CharField("NAME", 30)}, {{"ВЛАДИМИР"}, {"МУРОМ"}, {"КОВРОВ"}});
  // The table's last record is cut off: reading it fails.
  fs::resize_file(path_, fs::file_size(path_) - 20);
  Spit(out_, "the earlier export\r\n");
  EXPECT_ANY_THROW(batch::RunDBF2Txt(S(), out_));
  EXPECT_EQ(Slurp(out_), "the earlier export\r\n");
  for (const auto& e : fs::directory_iterator(fs::path(out_).parent_path()))
    EXPECT_NE(e.path().filename().string().rfind(fs::path(out_).filename().string() + ".", 0), 0u)
        << e.path();
}

TEST_F(Export, DeclinedDoesNothing) {
  WriteTable(path_, {CharField("NAME", 3)}, {{"ABC"}});
  op_.answer = false;
  op_.memo = {"kept"};
  EXPECT_FALSE(batch::RunDBF2Txt(S(), out_).confirmed);
  EXPECT_FALSE(fs::exists(out_));
  EXPECT_EQ(op_.memo, std::vector<std::string>{"kept"});
}

TEST_F(Export, CommandLine) {
  WriteTable(path_, {CharField("NAME", 20), NumField("IDX", 6)},
             {{"ВЛАДИМИР", "600000"}, {"МУРОМ", "602267"}});
  // The global --yes answers the question; the script goes to standard output in UTF-8.
  CliRun r = RunCli({"--yes", "export", path_, "--out", out_}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string name = "NAME" + Blanks(16) + " ";
  EXPECT_EQ(Slurp(out_), name + "IDX" + Blanks(7) + " \r\n" + "ВЛАДИМИР" + Blanks(12) + " " +
                             Blanks(4) + "600000 \r\n" + "МУРОМ" + Blanks(15) + " " + Blanks(4) +
                             "602267 \r\n");
  ASSERT_EQ(r.out.size(), 6u);
  EXPECT_EQ(r.out[2], "   NAME         CHAR(20),");
  EXPECT_NE(r.err.find(Cp1251ToUtf8("в файл ") + out_ + Cp1251ToUtf8(" записано 2 записи")),
            std::string::npos)
      << r.err;
  // Without a terminal to answer and no --yes: declined, nothing written.
  fs::remove(out_);
  r = RunCli({"export", path_, "--out", out_}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(out_));
}

}  // namespace
}  // namespace norvik::test
