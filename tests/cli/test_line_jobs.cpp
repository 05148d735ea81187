// The line modes on several workers: items handed back in input order with a bounded
// number in flight (jobs::InOrder), the output of correct -, correct --json - and check -
// the same byte for byte at any job count, and a lost server ending a line command at the
// line in hand with one message.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "classifier/fb/connection.h"
#include "cli_runner.h"
#include "file_bytes.h"
#include "jobs/correct_many.h"
#include "jobs/in_order.h"
#include "jobs/session_pool.h"
#include "sample_db.h"
#include "server_fixture.h"
#include "text/utf8_cp1251.h"

namespace norvik::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Workers whose sessions never connect: the work needs no classifier.
jobs::SessionPool Unconnected(int workers) {
  return jobs::SessionPool(
      jobs::SessionSource::FromFile(
          (fs::temp_directory_path() / ("norvik-test-inorder-" + std::to_string(getpid()) + ".ini"))
              .string(),
          SampleDbPath()),
      {.workers = workers, .start = workers, .grow = false, .connect = false});
}

TEST(InOrder, DeliversEveryItemInInputOrderWithAtMostTheWindowInFlight) {
  constexpr std::size_t kBatch = 4, kWindow = 3;
  jobs::SessionPool pool = Unconnected(4);
  std::atomic<long> added{0}, delivered{0}, most_ahead{0};
  std::vector<int> order;
  std::mutex m;
  jobs::InOrder<int, int> in_order(
      &pool, nullptr,
      [&](Session&, const int& i) {
        // Later items finish first now and then: the order is kept all the same.
        if (i % 7 == 0) std::this_thread::sleep_for(1ms);
        if (i % 10 == 3) throw std::runtime_error("item " + std::to_string(i));
        const long ahead = added - delivered;
        long seen = most_ahead;
        while (ahead > seen && !most_ahead.compare_exchange_weak(seen, ahead)) {}
        return i * 2;
      },
      [&](const int& i, jobs::Outcome<int>& o) {
        ++delivered;
        std::lock_guard lk(m);
        order.push_back(i);
        if (i % 10 == 3) {
          EXPECT_THROW(o.Value(), std::runtime_error);
        } else {
          EXPECT_EQ(o.Value(), i * 2);
        }
      },
      kBatch, kWindow);
  constexpr int kItems = 500;
  for (int i = 0; i < kItems; ++i) {
    ++added;
    in_order.Add(i);
  }
  in_order.Finish();
  ASSERT_EQ(order.size(), std::size_t(kItems));
  for (int i = 0; i < kItems; ++i) EXPECT_EQ(order[i], i);
  EXPECT_LE(most_ahead, long(kBatch * kWindow)) << "never more than the window in work";
  EXPECT_GT(most_ahead, long(kBatch)) << "several batches were in work at once";
}

TEST(InOrder, WithoutAPoolEachItemIsDeliveredBeforeTheNextIsAdded) {
  SilentOperator op;
  Session own(op, (fs::temp_directory_path() /
                   ("norvik-test-inorder-own-" + std::to_string(getpid()) + ".ini"))
                      .string());
  own.WriteSettingsAtEnd(false);
  int delivered = 0;
  jobs::InOrder<int, int> in_order(
      nullptr, &own,
      [&](Session& s, const int& i) {
        EXPECT_EQ(&s, &own);
        return i;
      },
      [&](const int& i, jobs::Outcome<int>& o) {
        EXPECT_EQ(o.Value(), i);
        ++delivered;
      });
  for (int i = 0; i < 10; ++i) {
    in_order.Add(i);
    EXPECT_EQ(delivered, i + 1);
  }
  in_order.Finish();
}

// Addresses as people type them, with the lines the loop must keep in place: empty, a
// character with no cp1251 form, a CR before the newline.
std::string MixedInput() {
  const std::vector<std::string> forms = {"муром г пролеттарская ул 96-89",
                                          "Бутылицы",
                                          "ковров ул лесная 12",
                                          "небывалое",
                                          "г Муром, ул Советская, д 5",
                                          "602256 муром мечникова 3 кв 7",
                                          "Владимирская обл"};
  std::string input;
  for (int i = 0; i < 1200; ++i) {
    input += Cp1251ToUtf8(forms[i % forms.size()]);
    if (i % 5 == 0) input += " " + std::to_string(i % 150 + 1);
    input += "\n";
    if (i == 300) input += "\n";
    if (i == 500) input += "\xF0\x9F\x98\x80 no cp1251 form\n";
    if (i == 700) input += Cp1251ToUtf8("ковров ул лесная 3") + "\r\n";
  }
  return input;
}

TEST(LineJobs, TheOutputIsTheSameByteForByteAtAnyJobCount) {
  const std::string input = MixedInput();
  const std::vector<std::vector<std::string>> commands = {{"correct", "-"},
                                                          {"correct", "--json", "-"},
                                                          {"check", "-"},
                                                          {"correct", "--engine", "context", "-"}};
  for (const std::vector<std::string>& cmd : commands) {
    SCOPED_TRACE(cmd[1]);
    std::vector<std::string> args = cmd;
    args.insert(args.end(), {"--jobs", "1"});
    const CliRun one = RunCli(args, input);
    ASSERT_EQ(one.out.size(), 1203u) << one.err;
    EXPECT_EQ(one.status, 1) << "the line with no cp1251 form failed";
    // A JSON output gets a JSON object for the failed line.
    const std::string failed =
        cmd[1] == "--json"
            ? "{\"line\":503,\"error\":\"" +
                  Cp1251ToUtf8("символ U+1F600 не имеет формы в кодовой странице 1251") + "\"}"
            : "-1\t\t";
    EXPECT_EQ(one.out[502], failed);
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), failed), 1) << one.err;
    for (const char* jobs : {"2", "5", "8"}) {
      SCOPED_TRACE(jobs);
      args.back() = jobs;
      const CliRun many = RunCli(args, input);
      EXPECT_EQ(many.out, one.out);
      EXPECT_EQ(many.err, one.err);
      EXPECT_EQ(many.status, one.status);
    }
  }
}

// The server goes away while a line command reads its input: the command ends at the line
// in hand with one message naming the lost connection and status 1, never a failed line
// for each of the lines after it.
TEST(LineJobs, ALostServerEndsTheCommandAtTheLineInHand) {
  const std::string dir = NORVIK_BINARY_DIR "/fbserver-lines-" + std::to_string(getpid());
  const std::string port = std::to_string(33000 + getpid() % 2000);
  const std::string script = "'" NORVIK_SOURCE_DIR "/scripts/fb_server.sh' ";
  auto server = [&](const char* what) {
    return std::system((script + what + " '" + dir + "' " + port + " >/dev/null 2>&1").c_str());
  };
  if (server("start") != 0) {
    server("stop");
    fs::remove_all(dir);
    if (InCi()) FAIL() << "no Firebird server could be started";
    GTEST_SKIP() << "no Firebird server could be started (firebird3.0-server)";
  }
  const ServerInfo own = ReadServerInfo(dir);
  ASSERT_TRUE(own.ok);
  setenv("NORVIK_DB_USER", own["user"].c_str(), 1);
  setenv("NORVIK_DB_PASSWORD", own["password"].c_str(), 1);
  const std::string in = dir + "/in.txt";
  {
    std::ofstream f(in, std::ios::binary);
    // Every line names a street of its own, so every line asks the database (a lookup
    // answered before comes from memory).
    const std::string letters = "АБВГДЕЖЗИКЛМНОПРСТУФ";
    for (int i = 0; i < 20000; ++i) {
      std::string name = "ЛЕН";
      for (int n = i; n > 0; n /= 20) name += letters[n % 20];
      f << Cp1251ToUtf8((i % 2 ? "МУРОМ, УЛ. " : "КОВРОВ УЛ ") + name + " " +
                        std::to_string(1 + i % 150))
        << "\n";
    }
  }
  for (const std::string args : {"correct --engine context - --jobs 4", "check - --jobs 1"}) {
    SCOPED_TRACE(args);
    ASSERT_EQ(server("start"), 0);
    const std::string out = dir + "/out.txt", err = dir + "/err.txt", pid_file = dir + "/cli.pid";
    fs::remove(pid_file);
    fs::remove(out);
    // In a process group of its own (the watcher and its child), so that it can be held
    // still while the server stops, whatever the machine's speed.
    const std::string inner = "echo $$ >" + ShellQuote(pid_file) + "; exec " +
                              ShellQuote(NORVIK_CLI) + " --db " + ShellQuote(own["database"]) +
                              " " + args + " <" + ShellQuote(in) + " >" + ShellQuote(out) + " 2>" +
                              ShellQuote(err);
    int status = -1;
    std::thread run([&] { status = std::system(("setsid bash -c " + ShellQuote(inner)).c_str()); });
    int pid = 0;
    for (int i = 0; i < 3000 && pid == 0; ++i) {
      std::ifstream f(pid_file);
      if (!(f >> pid)) pid = 0;
      if (pid == 0) std::this_thread::sleep_for(2ms);
    }
    ASSERT_GT(pid, 0);
    // Once lines are written, the server goes away.
    for (int i = 0; i < 3000; ++i) {
      struct stat st {};
      if (stat(out.c_str(), &st) == 0 && st.st_size > 0) break;
      std::this_thread::sleep_for(2ms);
    }
    kill(-pid, SIGSTOP);
    const int stopped = server("stop");
    kill(-pid, SIGCONT);
    run.join();
    ASSERT_EQ(stopped, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string message = Slurp(err);
    std::vector<std::string> lines;
    {
      std::ifstream f(out);
      for (std::string l; std::getline(f, l);) lines.push_back(l);
    }
    EXPECT_GT(lines.size(), 0u);
    EXPECT_LT(lines.size(), 20000u) << "the command ended before the input's end";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "-1\t\t"), 0) << "no failed line a line";
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_NE(
        message.find(Cp1251ToUtf8("norvik-cli: строка ") + std::to_string(lines.size() + 1) + ": "),
        std::string::npos)
        << "the line in hand, after the last one written: " << message;
    EXPECT_NE(message.find(Cp1251ToUtf8("связь с базой данных ") + own["database"] +
                           Cp1251ToUtf8(" потеряна")),
              std::string::npos)
        << message;
  }
  unsetenv("NORVIK_DB_USER");
  unsetenv("NORVIK_DB_PASSWORD");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace norvik::test

namespace norvik::test {
namespace {

// The library's way in: a list corrected at once gives, in order, what Correct gives one
// text after another.
TEST(CorrectMany, AnswersInOrderAsOneTextAfterAnother) {
  fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
  SilentOperator op;
  Session s(op,
            (fs::temp_directory_path() / ("norvik-test-many-" + std::to_string(getpid()) + ".ini"))
                .string());
  s.WriteSettingsAtEnd(false);
  s.settings.DBName = SampleDbPath();
  s.preset = Credentials{"SYSDBA", ""};
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i)
    texts.push_back(std::vector<std::string>{"МУРОМ Г ПРОЛЕТТАРСКАЯ УЛ 96-89", "БУТЫЛИЦЫ",
                                             "КОВРОВ УЛ ЛЕСНАЯ " + std::to_string(i), ""}[i % 4]);
  for (jobs::Engine e : {jobs::Engine::kMatch, jobs::Engine::kContext}) {
    SCOPED_TRACE(std::string(jobs::EngineName(e)));
    std::vector<std::string> want;
    for (const std::string& t : texts) {
      TParsedAddress context;
      const jobs::Corrected c = jobs::Correct(s, e, t, context);
      want.push_back(std::to_string(c.mark) + "\t" + c.code + "\t" + c.text);
    }
    for (int n : {1, 4}) {
      auto got = jobs::CorrectMany(s, e, texts, n);
      ASSERT_EQ(got.size(), texts.size());
      for (std::size_t i = 0; i < got.size(); ++i) {
        const jobs::Corrected& c = got[i].Value();
        EXPECT_EQ(std::to_string(c.mark) + "\t" + c.code + "\t" + c.text, want[i]) << i;
      }
    }
  }
}

}  // namespace
}  // namespace norvik::test
