// Runs the built norvik-cli as a user would, with a database, arguments and standard input.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "sample_db.h"

namespace norvik::test {

struct CliRun {
  std::vector<std::string> out;  // stdout lines (UTF-8)
  std::string err;
  int status = -1;
};

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// norvik-cli --db db ARGS < input; args and input are UTF-8.
inline CliRun RunCli(const std::vector<std::string>& args, const std::string& input,
                     const std::string& db = SampleDbPath()) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path();
  const std::string tag = "norvik-cli-run-" + std::to_string(getpid());
  const fs::path in = dir / (tag + ".in"), out = dir / (tag + ".out"), err = dir / (tag + ".err");
  std::ofstream(in, std::ios::binary) << input;
  std::string cmd = ShellQuote(NORVIK_CLI) + " --db " + ShellQuote(db);
  for (const std::string& a : args) cmd += " " + ShellQuote(a);
  cmd += " <" + ShellQuote(in.string()) + " >" + ShellQuote(out.string()) + " 2>" +
         ShellQuote(err.string());
  int rc = std::system(cmd.c_str());
  CliRun r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  std::istringstream lines(Slurp(out));
  for (std::string l; std::getline(lines, l);) r.out.push_back(l);
  r.err = Slurp(err);
  fs::remove(in);
  fs::remove(out);
  fs::remove(err);
  return r;
}

// The child of a watching process (norvik-cli's or the window's) that runs the program
// exe, or 0 when none shows within three seconds.
inline pid_t WatchedChild(pid_t watcher, const std::filesystem::path& exe) {
  namespace fs = std::filesystem;
  for (int i = 0; i < 300; ++i) {
    std::ifstream children("/proc/" + std::to_string(watcher) + "/task/" + std::to_string(watcher) +
                           "/children");
    for (pid_t child = 0; children >> child;) {
      std::error_code ec;
      if (fs::read_symlink("/proc/" + std::to_string(child) + "/exe", ec) == exe) return child;
    }
    usleep(10000);
  }
  return 0;
}

// The worker of a norvik-cli (the child its watcher runs the work in).
inline pid_t CliWorker(pid_t watcher) { return WatchedChild(watcher, NORVIK_CLI); }

// Waits (at most five seconds) until process pid has ended: gone, or a zombie whose
// threads have all ended (only then are its files closed and their locks released).
inline void WaitUntilEnded(pid_t pid) {
  namespace fs = std::filesystem;
  for (int i = 0; i < 500 && pid > 0; ++i) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream stat(proc + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return;
    const auto close = line.rfind(')');
    const bool zombie =
        close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
    std::error_code ec;
    int threads = 0;
    for (auto it = fs::directory_iterator(proc + "/task", ec);
         !ec && it != fs::directory_iterator(); it.increment(ec))
      ++threads;
    if (zombie && threads <= 1) return;
    usleep(10000);
  }
}

}  // namespace norvik::test
