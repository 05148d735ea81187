// Processes reading the read-only classifier keep lock tables of their own, so a process
// killed inside the engine (which leaves its lock table's mutex locked) stalls no other.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "classifier/fb/lock_folder.h"
#include "cli_runner.h"
#include "file_bytes.h"

extern char** environ;

namespace norvik::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string UserBase() {
  return (fs::temp_directory_path() / ("norvik-lock-" + std::to_string(geteuid()))).string();
}

// norvik-cli --db db ARGS with stdin from in_path, stdout and stderr to files; its pid.
pid_t Spawn(const std::vector<std::string>& args, const std::string& in_path,
            const std::string& out_path) {
  std::vector<std::string> argv = {NORVIK_CLI, "--db", SampleDbPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, NORVIK_CLI, &fa, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

// The folders of the engine's lock tables a process has mapped.
std::set<std::string> LockTableFolders(pid_t pid) {
  std::set<std::string> dirs;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    const auto at = line.find('/');
    if (at == std::string::npos) continue;
    const fs::path file = line.substr(at);
    if (file.filename().string().rfind("fb_lock_", 0) == 0) dirs.insert(file.parent_path());
  }
  return dirs;
}

// Waits for pid for at most limit; its exit status, 128 + the signal that ended it, or -1
// when it did not end in time (then it is killed).
int WaitFor(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(20ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

class LockFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("norvik-lockfolder-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    // Addresses enough to keep a process inside lookups for a while.
    std::ofstream in(dir_ / "many.txt");
    for (int i = 0; i < 20000; ++i)
      in << reinterpret_cast<const char*>(i % 2 ? u8"Муром, ул. Мечникова, д. "
                                                : u8"г. Ковров, ул. Ленина, ")
         << i % 150 << "\n";
    // These children choose their lock folders themselves.
    unsetenv("FIREBIRD_LOCK");
    unsetenv("NORVIK_OWN_LOCK");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(LockFolder, EachProcessReadingTheClassifierHasItsOwnLockTable) {
  // A pipe nobody writes to keeps both processes waiting for input, attached.
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int keep = open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // so opening for reading does not block
  std::vector<pid_t> pids;
  for (int i = 0; i < 2; ++i)
    pids.push_back(
        Spawn({"correct", "--engine", "context", "-"}, fifo, Path("out" + std::to_string(i))));
  std::vector<std::set<std::string>> folders;
  for (pid_t pid : pids) {
    const pid_t worker = CliWorker(pid);
    ASSERT_GT(worker, 0);
    std::set<std::string> f;
    for (int i = 0; i < 300 && f.empty(); ++i) {
      if (write(keep, "Murom 10\n", 9) < 0) break;  // makes it attach and look up
      std::this_thread::sleep_for(20ms);
      f = LockTableFolders(worker);
    }
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(fs::path(*f.begin()).parent_path().string(), UserBase());
    EXPECT_EQ(fs::path(*f.begin()).filename().string(), "p" + std::to_string(worker));
    folders.push_back(f);
  }
  EXPECT_NE(folders[0], folders[1]);
  close(keep);
  for (pid_t pid : pids) EXPECT_EQ(WaitFor(pid, 60s), 0);
}

TEST_F(LockFolder, ProcessesKilledInsideLookupsStallNoOther) {
  constexpr int kKills = 12;
  for (int k = 0; k < kKills; ++k) {
    const std::string out = Path("killed.out");
    // The context engine looks each address up in the classifier.
    const pid_t pid = Spawn({"correct", "--engine", "context", "-"}, Path("many.txt"), out);
    ASSERT_GT(pid, 0);
    const pid_t worker = CliWorker(pid);
    ASSERT_GT(worker, 0);
    // Inside the lookups once results come; killed at a different moment each time.
    for (int i = 0; i < 1000 && fs::file_size(out) < 100; ++i) std::this_thread::sleep_for(2ms);
    std::this_thread::sleep_for(std::chrono::microseconds(1500 * k));
    kill(worker, SIGKILL);
    // The watcher of a killed worker ends as killed too.
    EXPECT_EQ(WaitFor(pid, 30s), 128 + SIGKILL) << "kill " << k;
  }
  // Then several at once: each finishes.
  std::vector<pid_t> pids;
  for (int i = 0; i < 4; ++i)
    pids.push_back(Spawn({"correct", "--engine", "context",
                          reinterpret_cast<const char*>(u8"Муром, ул. Мечникова, д. 10")},
                         "/dev/null", Path("after" + std::to_string(i))));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(WaitFor(pids[i], 60s), 0) << "process " << i << " stalled";
    EXPECT_EQ(Slurp(Path("after" + std::to_string(i))),
              reinterpret_cast<const char*>(u8"МУРОМ Г,МЕЧНИКОВА УЛ,Д. 10\n"));
  }
}

TEST_F(LockFolder, FoldersOfEndedProcessesAreRemoved) {
  // A process number that no longer runs.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const fs::path stale = fs::path(UserBase()) / ("p" + std::to_string(gone));
  fs::create_directories(stale);
  { std::ofstream(stale / "fb_init") << ""; }
  const CliRun r = RunCli({"correct", "Murom"}, "");
  EXPECT_EQ(r.status, 3) << r.err;  // corrected; a Latin name is not found: look at it
  EXPECT_FALSE(fs::exists(stale));
}

// A second user of the machine reads the classifier after the first one did: each has lock
// folders of its own (before, the first user's folder refused the second).
TEST_F(LockFolder, ASecondUserOfTheMachineReadsTheClassifierToo) {
  if (geteuid() != 0 || std::system("id nobody >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs root to run a command as a second user (nobody)";
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  const std::string db = Path("shared.fdb");
  fs::copy_file(SampleDbPath(), db);
  fs::permissions(db, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                          fs::perms::others_read);
  const std::string address = reinterpret_cast<const char*>(u8"Муром, ул. Мечникова, д. 10");
  const CliRun first = RunCli({"correct", address}, "", db);
  EXPECT_EQ(first.status, 0) << first.err;
  const std::string out = Path("second.out");
  const std::string cmd =
      "su -s /bin/sh nobody -c " +
      ShellQuote(ShellQuote(NORVIK_CLI) + " --db " + ShellQuote(db) + " correct " +
                 ShellQuote(address) + " >" + ShellQuote(out) + " 2>/dev/null") +
      " </dev/null";
  fs::permissions(dir_, fs::perms::others_write, fs::perm_options::add);
  const int rc = std::system(cmd.c_str());
  EXPECT_EQ(rc, 0) << Slurp(out);
  EXPECT_EQ(Slurp(out), first.out.empty() ? "" : first.out[0] + "\n");
}

// Workers that connect at once all go through PrepareEngine at once: the choice is made
// once, and every thread sees the same folder, the one the engine is given. (The
// ThreadSanitizer stage, scripts/tsan.sh, reports a data race here if it is not.)
TEST(LockFolderChoice, ThreadsPreparingAtOnceAgreeOnOneFolder) {
  constexpr int kThreads = 8;
  std::latch start(kThreads);
  std::vector<fb::LockChoice> choices(kThreads);
  std::vector<std::string> folders(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      fb::PrepareEngine(SampleDbPath(), false);
      choices[i] = fb::LockFolderChoice();
      folders[i] = fb::LockFolder();
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_NE(choices[i], fb::LockChoice::kNotChosen) << i;
    EXPECT_EQ(choices[i], choices[0]) << i;
    EXPECT_EQ(folders[i], folders[0]) << i;
  }
  EXPECT_FALSE(folders[0].empty());
  // (In a run of the whole binary an earlier test may have cleared the variable.)
  if (const char* env = std::getenv("FIREBIRD_LOCK")) { EXPECT_EQ(folders[0], env); }
}

}  // namespace
}  // namespace norvik::test
