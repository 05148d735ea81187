// norvik-cli serve as a process (SIGTERM lets the request in flight finish, then the
// process ends with status 0), and norvik-cli correct as the streaming step of a
// distributed job, run here on a split input as each node would run it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "case_file.h"
#include "cli_runner.h"
#include "service_fixture.h"

namespace norvik::test {
namespace {

namespace fs = std::filesystem;

// norvik-cli serve on a free port, its standard error in a file.
class ServeProcess {
 public:
  // own_group: the service leads a process group of its own, as under systemd or timeout.
  explicit ServeProcess(bool own_group = false, const std::string& workers = "1") {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    err_ = fs::temp_directory_path() / ("norvik-serve-" + std::to_string(getpid()) + ".err");
    pid_ = fork();
    if (pid_ == 0) {
      if (own_group) setpgid(0, 0);
      dup2(out[1], STDOUT_FILENO);
      FILE* err = std::fopen(err_.c_str(), "w");
      if (err) dup2(fileno(err), STDERR_FILENO);
      close(out[0]);
      execl(NORVIK_CLI, "norvik-cli", "--db", NORVIK_SAMPLE_DB, "serve", "--listen", "127.0.0.1:0",
            "--workers", workers.c_str(), static_cast<char*>(nullptr));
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
  // To every process of its group (the watcher and the service it watches).
  void SignalGroup(int sig) { kill(-pid_, sig); }
  // The peak resident memory of the serving process (the watcher's child), in KB; -1 when
  // it cannot be read.
  long PeakKb() const {
    const std::string children =
        Slurp("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
    if (children.empty()) return -1;
    const std::string status = Slurp("/proc/" + std::to_string(std::stol(children)) + "/status");
    const std::size_t at = status.find("VmHWM:");
    return at == std::string::npos ? -1 : std::stol(status.substr(at + 6));
  }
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
    batch +=
        std::string(i ? "," : "") + U(R"({"address": "ковров ул лесная 12", "engine": "words"})");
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
  EXPECT_NE(serve.Err().find(U("serve: остановлено")), std::string::npos) << serve.Err();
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

// Batches of the words engine posted at once on their own connections; each thread's status
// and item count.
struct Batches {
  std::vector<int> status;
  std::vector<std::size_t> items;
  std::vector<std::thread> threads;
  std::atomic<int> sent{0};  // requests written whole to their connections
  Batches(int port, int n, int size) : status(n, 0), items(n, 0) {
    std::string batch = "[";
    for (int i = 0; i < size; ++i)
      batch +=
          std::string(i ? "," : "") + U(R"({"address": "ковров ул лесная 12", "engine": "words"})");
    batch += "]";
    for (int t = 0; t < n; ++t)
      threads.emplace_back([this, port, batch, t] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(120, 0);
        auto r = client.Post(
            "/v1/correct", batch.size(),
            [this, &batch](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
              sink.write(batch.data() + offset, length);
              if (offset + length == batch.size()) ++sent;
              return true;
            },
            "application/json");
        if (!r) return;
        status[t] = r->status;
        items[t] = nlohmann::json::parse(r->body, nullptr, false).size();
      });
  }
  void Join() {
    for (std::thread& t : threads) t.join();
  }
};

// Waits until every batch was written whole, then until the service answers one request
// more: the connections are accepted in the order they came, so by then every batch's
// connection is in the service's hands. False when that never happened.
bool WaitAllSent(int port, const Batches& b) {
  for (int i = 0; i < 60000 && b.sent.load() < int(b.threads.size()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (b.sent.load() < int(b.threads.size())) return false;
  httplib::Client probe("127.0.0.1", port);
  probe.set_read_timeout(60, 0);
  return bool(probe.Get("/health"));
}

// Waits until busy workers are running a request; false when they never were.
bool WaitBusy(int port, int busy) {
  httplib::Client probe("127.0.0.1", port);
  for (int i = 0; i < 5000; ++i) {
    auto h = probe.Get("/health");
    if (h && nlohmann::json::parse(h->body, nullptr, false).value("busy", 0) >= busy) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// What systemd, timeout and container runtimes do: one SIGTERM to the whole group reaches
// the watcher (which passes it on) and the service; that is one stop, and every request in
// flight is answered.
TEST(ServeCli, OneSigtermToTheProcessGroupDrainsEveryRequestInFlight) {
  ServeProcess serve(true, "2");
  ASSERT_GT(serve.port(), 0) << serve.first_line() << serve.Err();
  Batches batches(serve.port(), 16, 1000);
  ASSERT_TRUE(WaitBusy(serve.port(), 2)) << "the batches never ran";
  ASSERT_TRUE(WaitAllSent(serve.port(), batches)) << "the batches were never all sent";
  serve.SignalGroup(SIGTERM);
  batches.Join();
  for (int t = 0; t < 16; ++t) {
    EXPECT_EQ(batches.status[t], 200) << "request " << t;
    EXPECT_EQ(batches.items[t], 1000u) << "request " << t;
  }
  EXPECT_EQ(serve.Wait(), 0) << serve.Err();
  EXPECT_EQ(serve.Err().find(U("завершено, не дождавшись запросов")), std::string::npos)
      << serve.Err();
  EXPECT_NE(serve.Err().find(U("serve: остановлено")), std::string::npos) << serve.Err();
}

// The operator's second signal, to the group or to the watcher alone, a second or more
// after the first, ends it at once (a copy of the first that soon is the same signal).
TEST(ServeCli, ASecondSignalFromTheOperatorEndsAtOnce) {
  for (const bool group : {true, false}) {
    SCOPED_TRACE(group ? "to the group" : "to the watcher");
    ServeProcess serve(true, "1");
    ASSERT_GT(serve.port(), 0) << serve.first_line() << serve.Err();
    // About 40 ms each on one worker: still at work when the second signal comes.
    Batches batches(serve.port(), 64, 1000);
    ASSERT_TRUE(WaitBusy(serve.port(), 1)) << "the batches never ran";
    // Every batch in the service's hands: the drain then has seconds of work left, on a
    // loaded machine too (with batches still unsent it could end before the second signal).
    ASSERT_TRUE(WaitAllSent(serve.port(), batches)) << "the batches were never all sent";
    serve.SignalGroup(SIGTERM);
    for (int i = 0; i < 5000 && serve.Err().find(U("serve: остановка;")) == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    if (group)
      serve.SignalGroup(SIGTERM);
    else
      serve.Signal(SIGTERM);
    EXPECT_EQ(serve.Wait(), 1) << serve.Err();
    EXPECT_NE(serve.Err().find(U("завершено, не дождавшись запросов")), std::string::npos)
        << serve.Err();
    batches.Join();
  }
}

TEST(ServeCli, RefusesATimeLimitOutsideASaneRange) {
  for (const char* bad : {"nan", "inf", "-inf", "1e10", "0.0001", "0", "-1", "abc", "5s"}) {
    SCOPED_TRACE(bad);
    CliRun run = RunCli({"serve", "--listen", "127.0.0.1:0", "--time-limit", bad}, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("--time-limit: \"" + std::string(bad) +
                           U("\" - не число секунд от 0.1 до 3600")),
              std::string::npos)
        << run.err;
  }
}

// 256 MB of zeros compressed to about 260 KB: refused as it inflates past the limit, and
// the service's peak memory stays far below what the inflated body would take.
TEST(ServeCli, AGzipBodyInflatingPastTheLimitIs413WithBoundedMemory) {
  const fs::path bomb =
      fs::temp_directory_path() / ("norvik-bomb-" + std::to_string(getpid()) + ".gz");
  ASSERT_EQ(std::system(("head -c 256M /dev/zero | gzip -9 > " + bomb.string()).c_str()), 0);
  const std::string body = Slurp(bomb);
  fs::remove(bomb);
  ASSERT_LT(body.size(), 1u << 20);
  ServeProcess serve;
  ASSERT_GT(serve.port(), 0) << serve.first_line() << serve.Err();
  const long before = serve.PeakKb();
  ASSERT_GT(before, 0);
  httplib::Client client("127.0.0.1", serve.port());
  client.set_read_timeout(60, 0);
  httplib::Headers headers = {{"Content-Encoding", "gzip"}};
  auto r = client.Post("/v1/correct", headers, body, "application/json");
  ASSERT_TRUE(r) << httplib::to_string(r.error());
  EXPECT_EQ(r->status, 413) << r->body;
  const long after = serve.PeakKb();
  EXPECT_LT(after - before, 64 * 1024)
      << "peak " << before << " KB before, " << after << " KB after";
  // A compressed body within the limit is read.
  const fs::path small =
      fs::temp_directory_path() / ("norvik-small-" + std::to_string(getpid()) + ".gz");
  ASSERT_EQ(
      std::system(
          ("printf '%s' '{\"address\": \"vladimir\"}' | gzip -c > " + small.string()).c_str()),
      0);
  auto fits = client.Post("/v1/correct", headers, Slurp(small), "application/json");
  fs::remove(small);
  ASSERT_TRUE(fits) << httplib::to_string(fits.error());
  EXPECT_EQ(fits->status, 200) << fits->body;
  EXPECT_NE(fits->body.find("\"code\""), std::string::npos) << fits->body;
  serve.Signal(SIGTERM);
  EXPECT_EQ(serve.Wait(), 0) << serve.Err();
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
  const std::string step =
      std::string(NORVIK_CLI) + " --db " + ShellQuote(NORVIK_SAMPLE_DB) + " correct --json -";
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
    EXPECT_EQ(std::count(in.begin(), in.end(), '\n'), std::count(out.begin(), out.end(), '\n'))
        << n;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace norvik::test
