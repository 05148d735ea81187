// A correction run over a table of a few thousand addresses, interrupted: killed outright
// (SIGKILL) at several moments, the table still opens here and in an independent reader
// (python3-dbf, tests/support/dbf_python/dbf_interop.py) with every record either as it was or as a
// whole run writes it; stopped by Ctrl-C (SIGINT), the run finishes the record in hand,
// shows its end message, closes the table and exits with the stopped status.
//
// The engine keeps its lock table in shared memory under a mutex that does not survive its
// holder: a process killed inside the engine leaves it locked, and every later attachment
// through the same lock folder waits forever. So the runs here read a copy of the sample
// classifier of their own, each run through a fresh lock folder, and a kill can stall
// neither the other tests nor the next run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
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

constexpr int kRecords = 4000;
constexpr int kStoppedStatus = 130;

// Free-text addresses of the sample classifier, as operators type them, with blank
// records between them.
Rows Addresses() {
  const char* towns[] = {
      "г. юрьевец, ул. ленина, д.{}",
      "МУРОМ Г ПРОЛЕТТАРСКАЯ УЛ {}-12",
      "муром г,ленина ул,д {}",
      "601907 ковров волго-донская {}",
      "Г. ВЯЗНИКИ, УЛ. ВОЙКОВА, Д.{} КВ.3",
      "мкр. оргтруд, ул. молоежная, д.{}",
      "152610 углич ленина {}",
      "ЖУК ЖУК, ЖУК ЖУК, {}",
      "город муром улица куликоова дом {}",
      "ЛЕБЕДЕВА УЛ, СУЗДАЛЬ, Д {}",
  };
  Rows rows;
  for (int i = 0; i < kRecords; ++i) {
    if (i % 97 == 50) {
      rows.push_back({"", "", ""});
      continue;
    }
    std::string text = towns[i % std::size(towns)];
    text.replace(text.find("{}"), 2, std::to_string(1 + i % 150));
    rows.push_back({text, "", ""});
  }
  return rows;
}

// The modification time of path in nanoseconds.
int64_t ModifiedNs(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Gives the next norvik-cli started from here a lock folder no earlier run has used.
void FreshLockFolder(const fs::path& dir) {
  static int n = 0;
  const fs::path lock = dir / ("lock-" + std::to_string(++n));
  fs::create_directories(lock);
  setenv("FIREBIRD_LOCK", lock.c_str(), 1);
}

// norvik-cli --db db ARGS, started in the background with no terminal on stdin and its
// output in files.
pid_t StartCli(const std::string& db, const std::vector<std::string>& args, const std::string& out,
               const std::string& err) {
  std::vector<std::string> argv = {NORVIK_CLI, "--db", db};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, NORVIK_CLI, &fa, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

// Waits until path is modified after since, or the process ends; true when modified.
bool WaitForWrite(const std::string& path, int64_t since, pid_t pid) {
  while (true) {
    if (ModifiedNs(path) != since) return true;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // Ended without writing; put the status back for the caller's waitpid.
      ADD_FAILURE() << "the run ended before writing, status " << status;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

std::vector<std::string> Joined(const Rows& rows) {
  std::vector<std::string> v;
  for (const auto& r : rows) {
    std::string line;
    for (std::size_t i = 0; i < r.size(); ++i) line += (i ? "\t" : "") + Cp1251ToUtf8(r[i]);
    v.push_back(line);
  }
  return v;
}

class BatchKill : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("norvik-batch-kill-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    original_path_ = (dir_ / "original.dbf").string();
    WriteTable(original_path_,
               {CharField("ADRFACT", 120), CharField("ADRNEW", 200), NumField("MARK", 2)},
               Addresses());
    original_ = ReadTable(original_path_);
    db_ = (dir_ / "cladr.fdb").string();
    fs::copy_file(SampleDbPath(), db_);
    // The whole run on a copy: what every record becomes.
    const std::string whole = (dir_ / "whole.dbf").string();
    fs::copy_file(original_path_, whole);
    CliRun r = Run({"run", "correct", whole, "--context", "--yes"});
    ASSERT_EQ(r.status, 0) << r.err;
    corrected_ = ReadTable(whole);
  }
  static void TearDownTestSuite() {
    unsetenv("FIREBIRD_LOCK");
    fs::remove_all(dir_);
  }
  // norvik-cli on the suite's classifier, run to its end.
  static CliRun Run(const std::vector<std::string>& args) {
    FreshLockFolder(dir_);
    return RunCli(args, "", db_);
  }
  // norvik-cli on the suite's classifier, started in the background.
  static pid_t Start(const std::vector<std::string>& args, const std::string& out,
                     const std::string& err) {
    FreshLockFolder(dir_);
    return StartCli(db_, args, out, err);
  }
  void SetUp() override {
    if (std::system((std::string(kPython) + " -c 'import dbf' >/dev/null 2>&1").c_str()) != 0)
      GTEST_SKIP() << kPython << " lacks the dbf module (Debian package python3-dbf)";
    ASSERT_EQ(corrected_.size(), std::size_t(kRecords));
  }
  // A fresh copy of the original table.
  std::string Copy(const std::string& name) {
    const std::string p = (dir_ / name).string();
    fs::copy_file(original_path_, p, fs::copy_options::overwrite_existing);
    return p;
  }
  // Both readers open path; every record is the original or the corrected one. Returns
  // how many records are corrected.
  int CheckEveryRecordWhole(const std::string& path) {
    Rows now;
    try {
      now = ReadTable(path);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "our layer cannot open the table: " << e.what();
      return 0;
    }
    EXPECT_EQ(Joined(now), PythonRecords(path)) << "the two readers differ";
    if (now.size() != original_.size()) {
      ADD_FAILURE() << "records: " << now.size();
      return 0;
    }
    int corrected = 0, bad = 0;
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (now[i] == corrected_[i] && now[i] != original_[i]) {
        ++corrected;
      } else if (now[i] != original_[i] && bad++ < 5) {
        ADD_FAILURE() << "record " << i + 1
                      << " is neither as it was nor as the run writes it: " << Joined({now[i]})[0];
      }
    }
    return corrected;
  }
  static inline fs::path dir_;
  static inline std::string original_path_, db_;
  static inline Rows original_, corrected_;
};

// Killed at the first write, a little after it and well into the run.
TEST_F(BatchKill, KilledPartWayEveryRecordIsWholeAndBothReadersOpenIt) {
  const int delays_ms[] = {0, 30, 250};
  int killed = 0;
  for (int delay : delays_ms) {
    SCOPED_TRACE("killed " + std::to_string(delay) + " ms after the first write");
    const std::string path = Copy("killed-" + std::to_string(delay) + ".dbf");
    const int64_t before = ModifiedNs(path);
    const std::string out = path + ".out", err = path + ".err";
    pid_t pid = Start({"run", "correct", path, "--context", "--yes"}, out, err);
    ASSERT_GT(pid, 0);
    if (!WaitForWrite(path, before, pid)) continue;
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    // norvik-cli does its work in a child, which dies with it (a moment later).
    const pid_t worker = CliWorker(pid);
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    WaitUntilEnded(worker);
    // Killed at the first write, the run had thousands of records left.
    if (delay == 0) { EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status; }
    killed += WIFSIGNALED(status);
    const int corrected = CheckEveryRecordWhole(path);
    EXPECT_GT(corrected, 0);
    // The run can be started again on the interrupted table and completes it.
    if (delay == delays_ms[0]) {
      CliRun again = Run({"run", "correct", path, "--context", "--yes"});
      EXPECT_EQ(again.status, 0) << again.err;
      EXPECT_EQ(ReadTable(path), corrected_);
    }
  }
  EXPECT_GT(killed, 0);
}

// Ctrl-C acts as Stop: the records up to the one in hand are written, none after it; the
// end message and the memo lines still come, the table is closed, the status says stopped.
TEST_F(BatchKill, CtrlCStopsAfterTheRecordInHand) {
  const std::string path = Copy("interrupted.dbf");
  const int64_t before = ModifiedNs(path);
  const std::string out = path + ".out", err = path + ".err";
  pid_t pid = Start({"run", "correct", path, "--context", "--yes"}, out, err);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitForWrite(path, before, pid));
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), kStoppedStatus) << Slurp(err);
  // stdout: the timing line; stderr: the end message and the stop.
  std::istringstream memo(Slurp(out)), messages(Slurp(err));
  std::string end, timing;
  std::getline(memo, timing);
  // "N записей с E ошибками" (or "запись", "записи", as N asks).
  auto records_with = [](const std::string& line) -> std::size_t {
    for (const char* w : {" записей с ", " запись с ", " записи с "})
      if (const std::size_t at = line.find(Cp1251ToUtf8(w)); at != std::string::npos)
        return at + Cp1251ToUtf8(w).size();
    return std::string::npos;
  };
  while (std::getline(messages, end) && records_with(end) == std::string::npos) {}
  long visited = -1, errors = -1;
  char rest[64] = {};
  ASSERT_EQ(std::sscanf(end.c_str(), "%ld %63s", &visited, rest), 2) << end;
  ASSERT_GT(visited, 0);
  ASSERT_LT(visited, kRecords);
  ASSERT_NE(records_with(end), std::string::npos) << end;
  errors = std::atol(end.c_str() + records_with(end));
  EXPECT_EQ(timing.rfind(Cp1251ToUtf8("  Затрачено 00."), 0), 0u) << timing;
  // What is left: the records after the last one visited.
  EXPECT_NE(end.find(Cp1251ToUtf8(", осталось " + std::to_string(kRecords - visited) + ")")),
            std::string::npos)
      << end;
  const char* records = visited % 10 == 1 && visited % 100 != 11 ? "записи" : "записей";
  EXPECT_NE(Slurp(err).find(
                Cp1251ToUtf8(": остановлено после " + std::to_string(visited) + " " + records)),
            std::string::npos)
      << Slurp(err);
  // Exactly the records visited are done, and the table was closed properly.
  Rows now = ReadTable(path);
  ASSERT_EQ(now.size(), std::size_t(kRecords));
  long marked = 0, wrong = 0;
  for (long i = 0; i < kRecords; ++i) {
    const Rows& want = i < visited ? corrected_ : original_;
    if (now[i] != want[i] && wrong++ < 3)
      ADD_FAILURE() << "record " << i + 1 << " (" << visited << " visited): " << Joined({now[i]})[0]
                    << "\n"
                    << Slurp(err);
    if (i < visited && !corrected_[i][2].empty() && corrected_[i][2] != "0") ++marked;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(errors, marked);
  EXPECT_EQ(Joined(now), PythonRecords(path));
}

// Two programs on one table: while a correction writes it, a second run that would write
// it and an export that would read it are both refused at once, with nothing written; the
// first run completes every record.
TEST_F(BatchKill, ASecondRunOnATableInUseIsRefusedAtOnce) {
  // Five times the table, so that the first run lasts well beyond the second ones.
  constexpr int kTimes = 5;
  const std::string path = (dir_ / "shared.dbf").string();
  Rows rows, want;
  for (int i = 0; i < kTimes; ++i) {
    rows.insert(rows.end(), original_.begin(), original_.end());
    want.insert(want.end(), corrected_.begin(), corrected_.end());
  }
  WriteTable(path, {CharField("ADRFACT", 120), CharField("ADRNEW", 200), NumField("MARK", 2)},
             rows);
  const int64_t before = ModifiedNs(path);
  const std::string out = path + ".out", err = path + ".err";
  pid_t pid = Start({"run", "correct", path, "--context", "--yes"}, out, err);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitForWrite(path, before, pid));
  for (const char* second : {"correct", "replace", "export"}) {
    SCOPED_TRACE(second);
    const auto t0 = std::chrono::steady_clock::now();
    CliRun r = Run({"run", second, path, "--yes"});
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(Cp1251ToUtf8("таблица занята другой программой")), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find(Cp1251ToUtf8("Начать")), std::string::npos) << "asked: " << r.err;
    EXPECT_LT(took, std::chrono::seconds(5)) << "it waited";
  }
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the first run ended before the test could tell";
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << Slurp(err);
  EXPECT_TRUE(ReadTable(path) == want) << "the first run lost a write";
}

// A disk that fills during the run: the record whose write fails keeps its old contents,
// the run ends there with the disk's error and an end message that counts the records
// written and left, with a failure status; every record is whole for both readers, and a
// second run completes the table.
TEST_F(BatchKill, AFullDiskEndsTheRunAndSaysWhatIsLeft) {
  const std::string path = Copy("full.dbf");
  constexpr int kWrites = 100;  // writes that succeed
  setenv("LD_PRELOAD", NORVIK_FAIL_WRITES, 1);
  setenv("NORVIK_FAIL_WRITES_AFTER", std::to_string(kWrites).c_str(), 1);
  CliRun r = Run({"run", "correct", path, "--context", "--yes"});
  unsetenv("LD_PRELOAD");
  unsetenv("NORVIK_FAIL_WRITES_AFTER");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find(Cp1251ToUtf8("не записана: на диске нет места")), std::string::npos)
      << r.err;
  // The end message comes once, before the error, with what was written and what is left.
  const std::string counts =
      Cp1251ToUtf8(" (записано " + std::to_string(kWrites) + ", сбоев 0, осталось ");
  const std::size_t at = r.err.find(counts);
  ASSERT_NE(at, std::string::npos) << r.err;
  const long left = std::atol(r.err.c_str() + at + counts.size());
  const long visited = std::atol(r.err.c_str() + r.err.rfind('\n', at) + 1);
  EXPECT_EQ(visited + left, kRecords + 1) << "the record in hand counts as visited and left";
  EXPECT_EQ(r.err.find(counts, at + 1), std::string::npos) << "twice: " << r.err;
  for (const std::string& line : r.out)
    EXPECT_EQ(line.find(Cp1251ToUtf8("Затрачено")), std::string::npos) << "timed after a failure";
  EXPECT_EQ(CheckEveryRecordWhole(path), kWrites);
  CliRun again = Run({"run", "correct", path, "--context", "--yes"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(ReadTable(path), corrected_);
}

}  // namespace
}  // namespace norvik::test
