// The classifier through a Firebird server (localhost/PORT:path, scripts/fb_server.sh):
// the silent attempt with the deployment account, the failed attempt's message, the
// prompted login (a wrong password refused, the right one accepted, a cancel leaving the
// program disconnected), lookups and a table run with the same results as the embedded
// engine, and the server stopped in the middle of a table run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "check/check_address.h"
#include "cli_runner.h"
#include "dbf_fixture.h"
#include "server_fixture.h"
#include "text/utf8_cp1251.h"

namespace norvik::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

class Server : public ::testing::Test {
 protected:
  void SetUp() override {
    fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
    info_ = ReadServerInfo(ServerDir());
    NORVIK_NEED_SERVER(info_);
    ini_ = (fs::temp_directory_path() / ("norvik-server-" + std::to_string(getpid()) + ".ini"))
               .string();
    session_ = std::make_unique<Session>(op_, ini_);
    session_->settings.DBName = info_["database"];
    session_->settings.UserName = info_["operator_user"];
  }
  void TearDown() override {
    session_.reset();
    fs::remove(ini_);
    unsetenv("NORVIK_DB_USER");
    unsetenv("NORVIK_DB_PASSWORD");
  }
  // The deployment account for norvik-cli started from here.
  void DeploymentAccountForCli() {
    setenv("NORVIK_DB_USER", info_["user"].c_str(), 1);
    setenv("NORVIK_DB_PASSWORD", info_["password"].c_str(), 1);
  }
  ServerInfo info_;
  RecordingOperator op_;
  std::string ini_;
  std::unique_ptr<Session> session_;
};

TEST_F(Server, SilentAttemptWithTheDeploymentAccount) {
  session_->preset = Credentials{info_["user"], info_["password"]};
  session_->ConnectDatabase();
  EXPECT_TRUE(session_->Connected());
  EXPECT_TRUE(session_->SilentlyConnected());
  EXPECT_EQ(op_.password_asks, 0);
  EXPECT_TRUE(op_.messages.empty());
  EXPECT_TRUE(session_->Cls().FindSocr("ОБЛ"));
}

TEST_F(Server, RefusedLoginSaysSoThenAsksAndTheRightPasswordConnects) {
  session_->preset = Credentials{info_["user"], "not-the-password"};
  op_.password = "also-wrong";
  try {
    session_->ConnectDatabase();
    FAIL() << "a wrong password was accepted";
  } catch (const fb::Error& e) {
    EXPECT_EQ(
        std::string(e.what()).rfind("не удается подключиться к базе данных " + info_["database"] +
                                        ": в подключении отказано (неверное имя или пароль) (",
                                    0),
        0u)
        << e.what();
  }
  ASSERT_EQ(op_.messages.size(), 1u);
  EXPECT_EQ(op_.messages[0], "Ошибка при подключении к " + info_["database"] +
                                 ": в подключении отказано (неверное имя или пароль)");
  EXPECT_EQ(op_.password_asks, 1);
  EXPECT_FALSE(session_->Connected());

  op_.password = info_["operator_password"];
  session_->ConnectDatabase();
  EXPECT_TRUE(session_->Connected());
  EXPECT_FALSE(session_->SilentlyConnected());
  EXPECT_EQ(op_.password_asks, 2);
  EXPECT_TRUE(session_->Cls().FindSocr("Р-Н"));
}

TEST_F(Server, CancelledLoginLeavesTheProgramDisconnected) {
  session_->preset = Credentials{info_["user"], "not-the-password"};
  op_.password = std::nullopt;
  try {
    session_->ConnectDatabase();
    FAIL() << "connected without a password";
  } catch (const fb::Error& e) {
    EXPECT_EQ(std::string(e.what()), "не удается подключиться к базе данных " + info_["database"] +
                                         ": в подключении отказано, а пароль не введен");
  }
  EXPECT_FALSE(session_->Connected());
  EXPECT_EQ(op_.password_asks, 1);
  // The next action tries again from the silent attempt.
  session_->preset = Credentials{info_["user"], info_["password"]};
  session_->ConnectDatabase();
  EXPECT_TRUE(session_->SilentlyConnected());
}

TEST_F(Server, AnUnreachableServerIsNamedAsSuch) {
  session_->settings.DBName = "localhost/1:" + ServerDir() + "/cladr.fdb";
  session_->preset = Credentials{info_["user"], info_["password"]};
  try {
    session_->ConnectDatabase();
    FAIL() << "connected to nothing";
  } catch (const fb::Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("не удается подключиться к базе данных " +
                                              session_->settings.DBName + ": сервер недоступен (",
                                          0),
              0u)
        << e.what();
  }
  EXPECT_EQ(op_.password_asks, 0);
}

TEST_F(Server, LookupsGiveWhatTheEmbeddedEngineGives) {
  session_->preset = Credentials{info_["user"], info_["password"]};
  session_->ConnectDatabase();
  RecordingOperator local_op;
  Session local(local_op, ini_ + ".local");
  local.settings.DBName = SampleDbPath();
  local.preset = Credentials{"SYSDBA", ""};
  local.ConnectDatabase();
  const char* texts[] = {",602262,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,МЕЧНИКОВА УЛ,10,,",
                         ",,ВЛАДИМИРСКАЯ ОБЛ,,КОВРОВ Г,,ЛЕНИНА УЛ,1,,"};
  for (const char* t : texts) {
    EXPECT_EQ(CheckAddress(*session_, t), CheckAddress(local, t)) << t;
    EXPECT_EQ(session_->FAddress.Codes, local.FAddress.Codes) << t;
    EXPECT_EQ(session_->Cls().GetAddressText(session_->FAddress),
              local.Cls().GetAddressText(local.FAddress));
  }
  EXPECT_EQ(session_->Cls().FindObjectBySound(TKladrCodes{}, "МУРАМ"),
            local.Cls().FindObjectBySound(TKladrCodes{}, "МУРАМ"));
  fs::remove(ini_ + ".local");
}

TEST_F(Server, CommandsAndTableRunsGiveWhatTheEmbeddedEngineGives) {
  DeploymentAccountForCli();
  const std::string input = U8(u8"Муром, ул. Мечникова, д. 10\nг. Ковров, ул. Ленина, 1\n");
  const CliRun remote = RunCli({"correct", "-"}, input, info_["database"]);
  const CliRun local = RunCli({"correct", "-"}, input);
  EXPECT_EQ(remote.status, 0) << remote.err;
  ASSERT_EQ(remote.out.size(), 2u);
  EXPECT_EQ(remote.out, local.out);

  const Rows rows = {{"МУРОМ, УЛ. МЕЧНИКОВА, Д. 10", "", ""}, {"КОВРОВ УЛ ЛЕНИНА 1", "", ""}};
  const std::vector<dbf::FieldDef> fields = {CharField("ADRFACT", 80), CharField("ADRNEW", 120),
                                             NumField("MARK", 1)};
  const std::string a = TempTablePath("server-a"), b = TempTablePath("server-b");
  WriteTable(a, fields, rows);
  WriteTable(b, fields, rows);
  EXPECT_EQ(RunCli({"run", "correct", a, "--yes"}, "", info_["database"]).status, 0);
  EXPECT_EQ(RunCli({"run", "correct", b, "--yes"}, "").status, 0);
  EXPECT_EQ(ReadTable(a), ReadTable(b));
  EXPECT_NE(ReadTable(a), rows);
  fs::remove(a);
  fs::remove(b);
}

// A server of this test's own, stopped while a table run reads through it.
TEST_F(Server, StoppedInTheMiddleOfATableRun) {
  const std::string dir = NORVIK_BINARY_DIR "/fbserver-stop-" + std::to_string(getpid());
  const std::string port = std::to_string(31000 + getpid() % 2000);
  const std::string script = "'" NORVIK_SOURCE_DIR "/scripts/fb_server.sh' ";
  auto server = [&](const char* what) {
    return std::system((script + what + " '" + dir + "' " + port + " >/dev/null").c_str());
  };
  ASSERT_EQ(server("start"), 0);
  const ServerInfo own = ReadServerInfo(dir);
  ASSERT_TRUE(own.ok);
  setenv("NORVIK_DB_USER", own["user"].c_str(), 1);
  setenv("NORVIK_DB_PASSWORD", own["password"].c_str(), 1);

  // Records enough that the run is still going when the server has stopped.
  Rows rows;
  for (int i = 0; i < 8000; ++i)
    rows.push_back(
        {(i % 2 ? "МУРОМ, УЛ. МЕЧНИКОВА, Д. " : "КОВРОВ УЛ ЛЕНИНА ") + std::to_string(1 + i % 150),
         "", ""});
  const std::vector<dbf::FieldDef> fields = {CharField("ADRFACT", 80), CharField("ADRNEW", 120),
                                             NumField("MARK", 1)};
  const std::string table = TempTablePath("server-stop"), whole = TempTablePath("server-whole");
  WriteTable(table, fields, rows);
  WriteTable(whole, fields, rows);
  // The context engine looks every record up in the classifier (the match engine reads it
  // whole at its start).
  ASSERT_EQ(RunCli({"run", "correct", whole, "--context", "--yes"}, "").status, 0);
  const Rows done = ReadTable(whole);

  const std::string err = table + ".err";
  // In a process group of its own (setsid execs it in place: $! is its pid), so that it
  // can be held still while the server stops, whatever the machine's speed.
  const std::string cmd = "setsid " + ShellQuote(NORVIK_CLI) + " --db " +
                          ShellQuote(own["database"]) + " run correct " + ShellQuote(table) +
                          " --context --yes </dev/null >/dev/null 2>" + ShellQuote(err) +
                          " & echo $!";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  int pid = 0;
  ASSERT_EQ(fscanf(p, "%d", &pid), 1);
  pclose(p);
  // Once the run writes records, the server goes away.
  struct stat st0 {};
  stat(table.c_str(), &st0);
  for (int i = 0; i < 3000; ++i) {
    struct stat st {};
    stat(table.c_str(), &st);
    if (st.st_mtim.tv_nsec != st0.st_mtim.tv_nsec || st.st_mtim.tv_sec != st0.st_mtim.tv_sec) break;
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_EQ(kill(-pid, SIGSTOP), 0);
  const int stopped = server("stop");
  kill(-pid, SIGCONT);
  ASSERT_EQ(stopped, 0);
  for (int i = 0; i < 3000 && kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_NE(kill(pid, 0), 0) << "the run did not end";
  const std::string message = Slurp(err);
  EXPECT_NE(message.find(Cp1251ToUtf8("norvik-cli: связь с базой данных " + own["database"] +
                                      " потеряна: ")),
            std::string::npos)
      << message;
  // Before it, the run's end message with how far it got.
  EXPECT_NE(message.find(reinterpret_cast<const char*>(u8" (записано ")), std::string::npos)
      << message;
  EXPECT_EQ(message.find(reinterpret_cast<const char*>(u8"Из-за сбоя")), std::string::npos)
      << message;
  // Every record as it was or as the whole run wrote it; some of each.
  const Rows after = ReadTable(table);
  ASSERT_EQ(after.size(), rows.size());
  int old_records = 0, new_records = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (after[i] == rows[i])
      ++old_records;
    else if (after[i] == done[i])
      ++new_records;
    else
      ADD_FAILURE() << "record " << i + 1 << " is neither old nor new";
  }
  EXPECT_GT(old_records, 0);
  EXPECT_GT(new_records, 0);

  // Once the server is back, the next command connects again.
  ASSERT_EQ(server("start"), 0);
  const CliRun again = RunCli({"correct", "Murom 10"}, "", own["database"]);
  EXPECT_EQ(again.status, 3) << again.err;  // connected and corrected; Latin "Murom": look at it
  EXPECT_EQ(again.out.size(), 1u) << again.err;
  server("stop");
  fs::remove_all(dir);
  fs::remove(table);
  fs::remove(whole);
  fs::remove(err);
}

}  // namespace
}  // namespace norvik::test
