// The SQL console: running the operator's query on the read transaction, the last
// lookup's SQL, the statement monitor, saving memo lines; norvik-cli sql.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "batch/open_table.h"
#include "classifier/fb/error.h"
#include "cli_runner.h"
#include "console/sql_console.h"
#include "dbf_fixture.h"
#include "file_bytes.h"
#include "sample_db.h"
#include "test_check_util.h"
#include "text/utf8_cp1251.h"

namespace norvik::test {
namespace {

namespace fs = std::filesystem;
using console::GridSource;
using console::SqlConsole;

// Drives SqlConsole against the sample database: a test fills memSQL, calls a button handler, and
// checks the data set, the memo and DataSource1, which tells what the grid shows. memSQL is both
// the query text and the place where monitor lines and the last lookup's SQL arrive, so a test
// sets it again before another query. The last two tests start the built norvik-cli instead and
// compare its output with what the session reads.
TEST(ConsoleLines, SplitLines) {
  using L = std::vector<std::string>;
  EXPECT_EQ(console::SplitLines(""), L{});
  // CRLF and LF both end a line, and the final line end adds no empty line after it.
  EXPECT_EQ(console::SplitLines("a\r\nb\n"), (L{"a", "b"}));
  EXPECT_EQ(console::SplitLines("a\n\nb"), (L{"a", "", "b"}));
  EXPECT_EQ(console::SplitLines("\n"), L{""});
}

class Console : public SampleDb {
 protected:
  // Uses a query object of its own on the session's connection, so counting leaves the console's
  // data set alone. Columns are numbered from 1.
  int64_t Count(const std::string& sql) {
    fb::Query q(C().Connection());
    q.SetSQL(sql);
    q.Execute();
    return q.Int64(1);
  }
};

TEST_F(Console, RunShowsTheRowsChunkByChunk) {
  SqlConsole con(S());
  con.memSQL = {"select CODREG, CODDISTR, IDN", "from CLADR2 order by IDN"};
  con.btnRunSQLClick();
  EXPECT_EQ(con.DataSource1, GridSource::kConsole);
  console::ConsoleDataSet& ds = con.DataSet();
  ASSERT_TRUE(ds.Active());
  EXPECT_EQ(ds.Columns(), (std::vector<std::string>{"CODREG", "CODDISTR", "IDN"}));
  const int64_t total = Count("select count(*) from CLADR2");
  // With more than two chunks in the table, neither the run nor the first Fetch() reaches the end,
  // and Fetch(0) still has rows to read.
  ASSERT_GT(total, 2 * console::ConsoleDataSet::kChunk);
  EXPECT_EQ(int64_t(ds.Rows().size()), console::ConsoleDataSet::kChunk);
  EXPECT_FALSE(ds.AllFetched());
  EXPECT_EQ(ds.Fetch(), console::ConsoleDataSet::kChunk);
  // Zero means all the remaining rows, not none.
  ds.Fetch(0);
  EXPECT_EQ(int64_t(ds.Rows().size()), total);
  EXPECT_TRUE(ds.AllFetched());
  EXPECT_EQ(ds.Fetch(), 0);
}

TEST_F(Console, ValuesTrimmedNullEmptyTimestampsAsDates) {
  SqlConsole con(S());
  con.memSQL = {
      "select cast('2026-12-22 10:11:12' as timestamp) TS, cast(null as integer) N,",
      "cast('AB   ' as char(5)) C, cast('2026-01-02' as date) D, '?' Q from RDB$DATABASE"};
  con.btnRunSQLClick();
  ASSERT_EQ(con.DataSet().Rows().size(), 1u);
  // The timestamp loses its time of day, the null becomes empty text, the CHAR(5) loses its
  // padding, and a question mark inside a literal stays text instead of becoming a parameter.
  EXPECT_EQ(con.DataSet().Rows()[0],
            (std::vector<std::string>{"22.12.2026", "", "AB", "02.01.2026", "?"}));
}

TEST_F(Console, RejectedStatementLeavesTheRowsAndTheSourceUnchanged) {
  SqlConsole con(S());
  con.memSQL = {"selec * from CLADR2"};
  EXPECT_THROW(con.btnRunSQLClick(), fb::Error);
  EXPECT_FALSE(con.DataSet().Active());
  // The grid moves to the console only after a query has opened, so a failed first run leaves it
  // on the table.
  EXPECT_EQ(con.DataSource1, GridSource::kTable);
  // After a good run the grid shows the console; a rejected one keeps its rows and that.
  con.memSQL = {"select 1 from RDB$DATABASE"};
  con.btnRunSQLClick();
  con.memSQL = {"select * from NO_SUCH_TABLE"};
  EXPECT_THROW(con.btnRunSQLClick(), fb::Error);
  EXPECT_TRUE(con.DataSet().Active());
  ASSERT_EQ(con.DataSet().Rows().size(), 1u);
  EXPECT_EQ(con.DataSet().Rows()[0], (std::vector<std::string>{"1"}));
  EXPECT_EQ(con.DataSource1, GridSource::kConsole);
  // An empty memo: nothing to open.
  con.memSQL.clear();
  EXPECT_THROW(con.btnRunSQLClick(), fb::Error);
  con.memSQL = {"   "};
  EXPECT_THROW(con.btnRunSQLClick(), fb::Error);
}

TEST_F(Console, StatementsWithoutRowsAreNotRun) {
  SqlConsole con(S());
  // The result is compared with this count, not with zero, so the test holds even if the sample
  // has a row named X. The update has no WHERE: had it run, the whole table would count.
  const int64_t before = Count("select count(*) from CLNAME where NAME = 'X'");
  con.memSQL = {"update CLNAME set NAME = 'X'"};
  try {
    con.btnRunSQLClick();
    FAIL() << "an update was opened";
  } catch (const fb::Error& e) {
    // The message is in cp1251 like the literals here, so it needs no conversion; the command line
    // tests compare UTF-8.
    EXPECT_NE(std::string(e.what()).find("Запрос не дает строк"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Count("select count(*) from CLNAME where NAME = 'X'"), before);
  // A selectable procedure gives rows.
  con.memSQL = {"select * from GET_OBJECT(33, 0, 0, 0, 0)"};
  con.btnRunSQLClick();
  EXPECT_FALSE(con.DataSet().Rows().empty());
}

TEST_F(Console, ShowSqlGivesTheLastLookupsText) {
  SqlConsole con(S());
  con.memSQL = {"typed"};
  C().FindCladrByName(14);
  con.btnShowSQLClick();
  ASSERT_FALSE(con.memSQL.empty());
  // The lookup's SQL replaces the typed line instead of being added below it.
  EXPECT_EQ(con.memSQL, console::SplitLines(C().qCLADR().SQL()));
  S().CloseQueries();
  con.btnClearLogClick();
  EXPECT_TRUE(con.memSQL.empty());
}

TEST_F(Console, MonitorAddsTheTimeThenTheStatement) {
  SqlConsole con(S());
  EXPECT_FALSE(con.MonitorOn());
  con.memSQL = {"select 1 from RDB$DATABASE"};
  con.chkMonitorClick(true);
  con.btnRunSQLClick();
  ASSERT_GE(con.memSQL.size(), 3u);
  EXPECT_TRUE(std::regex_match(con.memSQL[1], std::regex(R"(\d\d:\d\d:\d\d \d\d\d)")))
      << con.memSQL[1];
  EXPECT_EQ(con.memSQL[2], "Execute: select 1 from RDB$DATABASE");
  // The lookups are monitored too.
  const std::size_t lines = con.memSQL.size();
  C().FindCladrByName(14);
  S().CloseQueries();
  EXPECT_GT(con.memSQL.size(), lines);
  // Off: nothing more.
  con.chkMonitorClick(false);
  const std::size_t off = con.memSQL.size();
  C().FindCladrByName(14);
  S().CloseQueries();
  EXPECT_EQ(con.memSQL.size(), off);
}

TEST_F(Console, SavingMemoLines) {
  const fs::path dir = fs::temp_directory_path() / ("norvik-console-" + std::to_string(getpid()));
  fs::create_directories(dir);
  SqlConsole con(S());
  con.memSQL = {"select *", "from CLSOCR", ""};
  // The old 100 bytes outnumber the 25 written next, so a file that was not cut to length would
  // show leftover x's.
  Spit(dir / "monitor.txt", std::string(100, 'x'));  // an existing file is replaced
  con.btnSaveResultClick(dir.string());
  // Each memo line gets its own CRLF, the empty last one too: three lines, three line ends.
  EXPECT_EQ(Slurp(dir / "monitor.txt"), "select *\r\nfrom CLSOCR\r\n\r\n");
  con.btnSaveReportClick({"Проверка адреса", "  Затрачено 00.00.01:000"}, dir.string());
  EXPECT_EQ(Slurp(dir / "report.txt"), "Проверка адреса\r\n  Затрачено 00.00.01:000\r\n");
  // A folder that does not exist: the file error, the memo as it was.
  EXPECT_THROW(con.btnSaveResultClick((dir / "missing").string()), std::runtime_error);
  EXPECT_EQ(con.memSQL.size(), 3u);
  fs::remove_all(dir);
}

TEST_F(Console, CloseClosesTheTableAndTheDataSet) {
  const std::string path = TempTablePath("console");
  WriteTable(path, {CharField("A", 3)}, {{"X"}});
  // OpenDbf takes the path from the session's file settings.
  S().file.fedtDBF = path;
  batch::OpenDbf(S());
  SqlConsole con(S());
  con.memSQL = {"select 1 from RDB$DATABASE"};
  con.btnRunSQLClick();
  con.btnCloseSQLClick();
  EXPECT_FALSE(S().tblDBF.IsOpen());
  EXPECT_FALSE(con.DataSet().Active());
  // Closing does not switch the grid back; that takes ShowTable().
  EXPECT_EQ(con.DataSource1, GridSource::kConsole);
  con.ShowTable();  // what "Open DBF" does to the grid
  EXPECT_EQ(con.DataSource1, GridSource::kTable);
  // Leaves no path to the deleted table in the session's settings.
  S().file = FileSettings{};
  fs::remove(path);
}

TEST_F(Console, CommandLinePrintsATable) {
  CliRun r = RunCli({"sql", "select IDN, NAME from CLNAME where IDN in (14, 19) order by IDN"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string n14 = U(C().GetName(14)), n19 = U(C().GetName(19));
  EXPECT_EQ(n14, U("АЛЕКСАНДРОВСКИЙ"));
  // Columns are as wide as their longest text, counted in characters and not UTF-8 bytes: the name
  // has 15 letters, so its rule is 16 dashes with the space after the bar. The last column gets no
  // trailing padding.
  const std::vector<std::string> want = {"IDN | NAME", "----+----------------", "14  | " + n14,
                                         "19  | " + n19};
  EXPECT_EQ(r.out, want);
  EXPECT_NE(r.err.find(Cp1251ToUtf8("(2 строки)")), std::string::npos) << r.err;

  // The query from standard input, with the monitor's lines on standard error.
  r = RunCli({"sql", "-", "--monitor"}, "select count(*)\nfrom CLSOCR\n");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.size(), 3u);
  EXPECT_EQ(r.out[2], std::to_string(Count("select count(*) from CLSOCR")));
  EXPECT_NE(r.err.find("Execute: select count(*)\nfrom CLSOCR\n"), std::string::npos) << r.err;
}

TEST_F(Console, CommandLineErrors) {
  CliRun r = RunCli({"sql", "selec * from CLNAME"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.empty());
  EXPECT_NE(r.err.find("Token unknown"), std::string::npos) << r.err;
  r = RunCli({"sql", "delete from CLNAME"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(Cp1251ToUtf8("Запрос не дает строк")), std::string::npos) << r.err;
  // The exit status alone would not show that the refused delete left the rows in place.
  EXPECT_GT(Count("select count(*) from CLNAME"), 0);
}

}  // namespace
}  // namespace norvik::test
