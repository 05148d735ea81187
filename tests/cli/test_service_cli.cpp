// norvik-cli serve as a process (SIGTERM lets the request in flight finish, then the
// process ends with status 0), and norvik-cli correct as the streaming step of a
// distributed job, run here on a split input as each node would run it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "case_file.h"
#include "cli_runner.h"
#include "service_fixture.h"

namespace norvik::test {
namespace {

namespace fs = std::filesystem;

// norvik-cli serve on a free port, its standard error in a file.
class ServeProcess {
 public:
  ServeProcess() {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    err_ = fs::temp_directory_path() / ("norvik-serve-" + std::to_string(getpid()) + ".err");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      FILE* err = std::fopen(err_.c_str(), "w");
      if (err) dup2(fileno(err), STDERR_FILENO);
      close(out[0]);
      execl(NORVIK_CLI, "norvik-cli", "--db", NORVIK_SAMPLE_DB, "serve", "--listen",
            "127.0.0.1:0", "--workers", "1", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FILE* in = fdopen(out[0], "r");
    char line[256] = {};
    if (in && std::fgets(line, sizeof line, in)) first_line_ = line;
    if (in) std::fclose(in);
    const std::size_t colon = first_line_.rfind(':');
    if (first_line_.starts_with("listening on http://127.0.0.1:") && colon != std::string::npos)
      port_ = std::stoi(first_line_.substr(colon + 1));
  }
  ~ServeProcess() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    fs::remove(err_);
  }
  int port() const { return port_; }
  const std::string& first_line() const { return first_line_; }
  void Signal(int sig) { kill(pid_, sig); }
  // The exit status, or -1 when the process did not exit normally.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Err() const { return Slurp(err_); }

 private:
  pid_t pid_ = -1;
  bool waited_ = false;
  int port_ = 0;
  std::string first_line_;
  fs::path err_;
};

TEST(ServeCli, SigtermLetsTheRequestInFlightFinishThenExits) {
  ServeProcess serve;
  ASSERT_GT(serve.port(), 0) << serve.first_line() << serve.Err();
  httplib::Client client("127.0.0.1", serve.port());
  client.set_read_timeout(60, 0);
  std::string batch = "[";
  for (int i = 0; i < 1000; ++i)
    batch += std::string(i ? "," : "") + U(R"({"address": "ковров ул лесная 12", "engine": "words"})");
  batch += "]";
  int status = 0;
  std::size_t items = 0;
  std::thread request([&] {
    auto r = client.Post("/v1/correct", batch, "application/json");
    if (!r) return;
    status = r->status;
    items = nlohmann::json::parse(r->body, nullptr, false).size();
  });
  // Signal once the batch is running on the worker.
  httplib::Client probe("127.0.0.1", serve.port());
  bool busy = false;
  for (int i = 0; i < 2000 && !busy; ++i) {
    auto h = probe.Get("/health");
    busy = h && nlohmann::json::parse(h->body, nullptr, false).value("busy", 0) == 1;
    if (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(busy) << "the batch never ran";
  serve.Signal(SIGTERM);
  request.join();
  EXPECT_EQ(status, 200);
  EXPECT_EQ(items, 1000u);
  EXPECT_EQ(serve.Wait(), 0) << serve.Err();
  EXPECT_NE(serve.Err().find("stopped"), std::string::npos) << serve.Err();
  httplib::Client after("127.0.0.1", serve.port());
  EXPECT_FALSE(after.Get("/health")) << "still listening after the exit";
}

TEST(ServeCli, RefusesABadListenAddressAndAPortInUse) {
  CliRun bad = RunCli({"serve", "--listen", "localhost"}, "");
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("HOST:PORT"), std::string::npos) << bad.err;
  RunningService first(1);
  CliRun busy = RunCli({"serve", "--listen", "127.0.0.1:" + std::to_string(first.port())}, "");
  EXPECT_NE(busy.status, 0);
  EXPECT_NE(busy.err.find("cannot listen on 127.0.0.1:"), std::string::npos) << busy.err;
}

// The streaming step of the README's recipe (Hadoop streaming's mapper, Spark's pipe): each
// node runs this command line on its part of the input, with its own copy of the
// classifier. Run on each part of a split input, the parts' outputs put together in
// order are the output of the whole input, line for line.
TEST(StreamingStep, EachPartGivesItsLinesInOrderAsTheWholeInputDoes) {
  const std::vector<Case> cases = LoadCases("service/service_addresses.txt");
  ASSERT_FALSE(cases.empty());
  const fs::path dir = fs::temp_directory_path() / ("norvik-stream-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    std::ofstream in(dir / "addresses.txt");
    for (int copy = 0; copy < 3; ++copy)
      for (const Case& c : cases) in << U(c[0]) << "\n";
  }
  const std::string step = std::string(NORVIK_CLI) + " --db " + ShellQuote(NORVIK_SAMPLE_DB) +
                           " correct --json -";
  const std::string script =
      "cd " + ShellQuote(dir.string()) + " && split -n l/4 -d addresses.txt part. && " +
      "for p in part.0?; do " + step + " < $p > $p.out || exit 1; done && " +
      "cat part.0?.out > parts.out && " + step + " < addresses.txt > whole.out";
  ASSERT_EQ(std::system(script.c_str()), 0) << script;
  const std::string parts = Slurp(dir / "parts.out"), whole = Slurp(dir / "whole.out");
  EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), long(3 * cases.size()));
  EXPECT_EQ(parts, whole);
  for (int i = 0; i < 4; ++i) {
    const std::string n = "part.0" + std::to_string(i);
    const std::string in = Slurp(dir / n), out = Slurp(dir / (n + ".out"));
    EXPECT_EQ(std::count(in.begin(), in.end(), '\n'), std::count(out.begin(), out.end(), '\n')) << n;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace norvik::test
