// `norvik-cli run` over a CSV file and a workbook: the run reads the list's columns by name,
// adds the columns it writes, writes its results into a new file in the list's format and
// leaves the source as it was. The results are those of the same run over a DBF table;
// the independent reader (Python's csv module, openpyxl) reads them back. A DBF table with
// --out works on a copy; a declined or killed run leaves no output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/address_runs.h"
#include "batch/list_file_run.h"
#include "batch/run_writes.h"
#include "cli_runner.h"
#include "dbf_fixture.h"
#include "file_bytes.h"
#include "generated_addresses.h"
#include "list_python.h"
#include "sample_db.h"
#include "session/file_settings.h"
#include "text/utf8_cp1251.h"

namespace norvik::test {
namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 300;

std::string U(const std::string& cp1251) { return Cp1251ToUtf8(cp1251); }

class ListRun : public SampleDb {
 protected:
  void SetUp() override {
    SampleDb::SetUp();
    if (!ListPythonReady()) GTEST_SKIP() << "/usr/bin/python3 lacks openpyxl (python3-openpyxl)";
    dir_ = fs::temp_directory_path() / ("norvik-list-run-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    if (addresses_.empty()) {
      addresses_ = GeneratedAddresses(S(), kRecords);
      // The same run over a DBF table: what each address becomes.
      const std::string table = Path("reference.dbf");
      Rows rows;
      for (const std::string& a : addresses_) rows.push_back({a, "", ""});
      WriteTable(table, {CharField("ADRFACT", 120), CharField("ADRNEW", 200), NumField("MARK", 2)},
                 rows);
      const CliRun r = RunCli({"run", "correct", table, "--yes", "--context", "--jobs", "1"}, "");
      ASSERT_EQ(r.status, 0) << r.err;
      for (const auto& row : ReadTable(table)) results_.push_back({U(row[1]), U(row[2])});
    }
    ASSERT_EQ(results_.size(), std::size_t(kRecords));
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) { return (dir_ / name).string(); }

  // The list: a number, the address under a Cyrillic column name, a note with characters
  // cp1251 lacks; header first.
  TextRows List() {
    TextRows rows = {{"N", U("Адрес клиента"), U("Заметка")}};
    for (int i = 0; i < kRecords; ++i)
      rows.push_back(
          {std::to_string(i + 1), U(addresses_[i]), "\xF0\x9F\x93\xAE " + std::to_string(i)});
    return rows;
  }
  // The list as the run should leave it: the two written columns added and filled.
  TextRows Expected(bool numbers) {
    TextRows rows = List();
    rows[0].push_back("ADRNEW");
    rows[0].push_back("MARK");
    for (int i = 0; i < kRecords; ++i) {
      rows[i + 1].push_back(results_[i].first);
      const std::string& mark = results_[i].second;
      rows[i + 1].push_back(numbers && !mark.empty() ? "#" + mark : mark);
      if (numbers) rows[i + 1][0] = "#" + rows[i + 1][0];
      // Empty trailing cells do not exist in a workbook row.
      while (numbers && !rows[i + 1].empty() && rows[i + 1].back().empty()) rows[i + 1].pop_back();
    }
    return rows;
  }
  fs::path dir_;
  static inline std::vector<std::string> addresses_;
  static inline std::vector<std::pair<std::string, std::string>> results_;
};

TEST_F(ListRun, CsvResultsGoToANewFileWithTheWrittenColumnsAdded) {
  const std::string src = Path("list.csv");
  ListPython({"write-csv", src, "utf-8-sig", ";", "ROWS"}, List());
  const std::string before = Slurp(src);
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(std::string("jobs ") + jobs);
    const CliRun r = RunCli({"run", "correct", src, "--yes", "--context", "--field-address",
                             U("адрес КЛИЕНТА"), "--jobs", jobs},
                            "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Slurp(src), before);
    EXPECT_EQ(ListPython({"read-csv", Path("list.norvik.csv"), "utf-8-sig", ";"}), Expected(false));
  }
  // In code page 1251 with tabs, given by options; the characters cp1251 lacks are gone
  // from the source already, the rest is kept.
  const std::string cp = Path("list1251.txt");
  TextRows rows = List();
  for (auto& r : rows) r.pop_back();
  ListPython({"write-csv", cp, "cp1251", "tab", "ROWS"}, rows);
  const CliRun r =
      RunCli({"run", "correct", cp, "--yes", "--context", "--field-address", U("Адрес клиента"),
              "--encoding", "cp1251", "--delimiter", "tab", "--out", Path("result.csv")},
             "");
  ASSERT_EQ(r.status, 0) << r.err;
  TextRows want = Expected(false);
  for (auto& w : want) w.erase(w.begin() + 2);
  EXPECT_EQ(ListPython({"read-csv", Path("result.csv"), "cp1251", "tab"}), want);
}

TEST_F(ListRun, WorkbookResultsGoToANewWorkbookFromTheSheetAsked) {
  const std::string src = Path("list.xlsx");
  TextRows rows = List();
  for (std::size_t i = 1; i < rows.size(); ++i) rows[i][0] = "#" + rows[i][0];
  ListPython({"write-xlsx", src, "ROWS", U("Первый"), U("Адреса")}, rows);
  const std::string before = Slurp(src);
  const CliRun r = RunCli({"run", "correct", src, "--yes", "--context", "--sheet", U("Адреса"),
                           "--field-address", U("Адрес клиента")},
                          "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(src), before);
  EXPECT_EQ(ListPython({"read-xlsx", Path("list.norvik.xlsx"), U("Адреса")}), Expected(true));
}

// A stop request ends the run after the record in hand; its output holds the records
// before it with their results and the rest as they were.
TEST_F(ListRun, StoppedRunWritesTheRecordsDoneSoFar) {
  const std::string src = Path("stopped.csv");
  TextRows rows = {{"ADRFACT"}};
  for (const std::string& a : addresses_) rows.push_back({U(a)});
  ListPython({"write-csv", src, "utf-8", ",", "ROWS"}, rows);
  op_->Reset();
  op_->stop_at_progress = 20;
  S().file = FileSettings{};
  S().file.fedtDBF = src;
  S().file.jobs = 3;
  batch::ListRunOptions o;
  o.source = src;
  const batch::RunOutcome out =
      batch::RunOnListFile(S(), &batch::RunCorrectDB, batch::AddressRunWrites(S().file), o);
  op_->Reset();
  S().file = FileSettings{};
  ASSERT_TRUE(out.stopped);
  ASSERT_GT(out.counters.n, 0);
  ASSERT_LT(out.counters.n, kRecords);
  const TextRows got = ListPython({"read-csv", Path("stopped.norvik.csv"), "utf-8", ","});
  ASSERT_EQ(got.size(), std::size_t(kRecords + 1));
  EXPECT_EQ(got[0], (std::vector<std::string>{"ADRFACT", "ADRNEW", "MARK"}));
  for (int i = 0; i < kRecords; ++i) {
    const std::vector<std::string> want =
        i < out.counters.n
            ? std::vector<std::string>{U(addresses_[i]), results_[i].first, results_[i].second}
            : std::vector<std::string>{U(addresses_[i]), "", ""};
    ASSERT_EQ(got[i + 1], want) << "record " << i + 1 << " of " << out.counters.n << " done";
  }
}

TEST_F(ListRun, DbfWithOutWorksOnACopy) {
  const std::string src = Path("table.dbf"), out = Path("out.dbf");
  Rows rows;
  for (const std::string& a : addresses_) rows.push_back({a, "", ""});
  WriteTable(src, {CharField("ADRFACT", 120), CharField("ADRNEW", 200), NumField("MARK", 2)}, rows);
  const std::string before = Slurp(src);
  const CliRun r = RunCli({"run", "correct", src, "--yes", "--context", "--out", out}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(src), before);
  const Rows now = ReadTable(out);
  ASSERT_EQ(now.size(), std::size_t(kRecords));
  for (int i = 0; i < kRecords; ++i) {
    EXPECT_EQ(U(now[i][1]), results_[i].first) << "record " << i + 1;
    EXPECT_EQ(U(now[i][2]), results_[i].second) << "record " << i + 1;
  }
}

TEST_F(ListRun, DeclinedOrKilledRunLeavesNoOutputAndTheSourceAsItWas) {
  const std::string src = Path("big.csv"), out = Path("big.norvik.csv");
  TextRows rows = {{"ADRFACT"}};
  for (int k = 0; k < 80; ++k)
    for (const std::string& a : addresses_) rows.push_back({U(a)});
  ListPython({"write-csv", src, "utf-8", ",", "ROWS"}, rows);
  const std::string before = Slurp(src);
  // Declined: no terminal to answer and no --yes.
  EXPECT_EQ(RunCli({"run", "correct", src}, "").status, 1);
  EXPECT_FALSE(fs::exists(out));
  // An output that would overwrite the source is refused.
  EXPECT_NE(RunCli({"run", "correct", src, "--yes", "--out", src}, "").status, 0);
  EXPECT_EQ(Slurp(src), before);
  // Killed part-way, on a classifier copy and lock folder of its own (a process killed
  // inside the engine leaves its lock table locked). Without the lookup cache the run lasts
  // well over the second it is given; should a fast machine finish it all the same, what
  // it leaves must be the whole result, never part of one.
  const std::string db = Path("cladr.fdb"), lock = Path("lock");
  fs::copy_file(SampleDbPath(), db);
  fs::create_directories(lock);
  const std::string cmd = "FIREBIRD_LOCK=" + ShellQuote(lock) + " timeout -s KILL 1 " +
                          ShellQuote(NORVIK_CLI) + " --db " + ShellQuote(db) +
                          " --no-cache run correct " + ShellQuote(src) +
                          " --yes --context --jobs 1 >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  ASSERT_EQ(WEXITSTATUS(rc), 128 + 9) << "the run ended before it was killed";
  EXPECT_EQ(Slurp(src), before);
  if (fs::exists(out)) {
    EXPECT_EQ(ListPython({"read-csv", out, "utf-8", ","}).size(), rows.size())
        << "a killed run left part of its result";
  }
}

}  // namespace
}  // namespace norvik::test
