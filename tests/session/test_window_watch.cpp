// The window's process is watched like norvik-cli's: a crash (inside the database engine,
// on a damaged file) ends with a message, not a vanished window.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "cli_runner.h"

namespace norvik::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(WindowWatch, ACrashOfTheWindowEndsWithAMessage) {
  const std::string err =
      (fs::temp_directory_path() / ("norvik-window-crash-" + std::to_string(getpid()) + ".err"))
          .string();
  // (In the sanitizer build the window must die by the signal, not report it.)
  const std::string cmd =
      "QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=${ASAN_OPTIONS:-}:handle_segv=0 " +
      ShellQuote(NORVIK_WINDOW) + " </dev/null >/dev/null 2>" + ShellQuote(err) + " & echo $!";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  int watcher = 0;
  ASSERT_EQ(fscanf(p, "%d", &watcher), 1);
  pclose(p);
  const pid_t window = WatchedChild(watcher, NORVIK_WINDOW);
  ASSERT_GT(window, 0) << "the window runs in a child of the process started";
  std::this_thread::sleep_for(200ms);
  kill(window, SIGSEGV);
  const std::string said =
      "norvik: the program failed (signal 11, Segmentation fault); the database may be "
      "damaged: norvik-cli summary --verify checks it\n";
  std::string text;
  for (int i = 0; i < 1000 && text.find(said) == std::string::npos; ++i) {
    std::this_thread::sleep_for(10ms);
    text = Slurp(err);
  }
  EXPECT_NE(text.find(said), std::string::npos) << text;
  // The watcher shows the same in a message box until it is closed; a signal ends it.
  EXPECT_EQ(kill(watcher, 0), 0) << "the message box is up";
  kill(watcher, SIGTERM);
  WaitUntilEnded(watcher);
  std::string stat = Slurp("/proc/" + std::to_string(watcher) + "/stat");
  EXPECT_TRUE(stat.empty() || stat.find(") Z ") != std::string::npos) << "the watcher ended";
  fs::remove(err);
}

}  // namespace
}  // namespace norvik::test
