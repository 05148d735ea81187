// Connecting: the silent attempt, the prompted attempt, reconnecting, the type identifiers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cli_runner.h"
#include "sample_db.h"
#include "text/utf8_cp1251.h"

namespace norvik::test {
namespace {

// Drives Session::ConnectDatabase against a sample Firebird file and checks what reaches the
// operator, the settings file and the type identifiers. The fixture gives each test a fresh
// Session bound to a recording operator and to an ini path that carries the process id. A test
// sets DBName, connects, and reads the outcome from the session, from op_ or from the thrown
// fb::Error. Failure tests match the error text and mostly also check that no password was asked
// for. Destroying a session is itself a tested step, because that is when the settings go back to
// the file.
class Connect : public ::testing::Test {
 protected:
  void SetUp() override {
    fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
    ini_ = (std::filesystem::temp_directory_path() /
            ("norvik-connect-" + std::to_string(getpid()) + ".ini"))
               .string();
    // A file left by an earlier process with the same id would be read as settings and would upset
    // the tests on whether the file exists.
    std::filesystem::remove(ini_);
    session_ = std::make_unique<Session>(op_, ini_);
    session_->preset = Credentials{"SYSDBA", ""};
  }
  // The session has to end before the file is removed: in the other order its destructor could
  // create the file again and leave it behind.
  void TearDown() override {
    session_.reset();  // writes the settings back
    std::filesystem::remove(ini_);
  }
  RecordingOperator op_;
  std::string ini_;
  std::unique_ptr<Session> session_;
};

TEST_F(Connect, SilentAttemptConnectsAndReadsTheTypeIds) {
  session_->settings.DBName = SampleDbPath();
  // -7 is a marker in both fields, so the comparisons below can hold only if connecting has
  // replaced it with the identifiers from the database.
  session_->Cls().FRegionSocrId = -7;
  session_->Cls().FDistrictSocrId = -7;
  session_->ConnectDatabase();
  EXPECT_TRUE(session_->Connected());
  EXPECT_TRUE(session_->SilentlyConnected());
  EXPECT_TRUE(op_.messages.empty());
  EXPECT_EQ(op_.password_asks, 0);
  ASSERT_TRUE(session_->Cls().FindSocr("ОБЛ"));
  // qSOCR() is read at the row FindSocr has just found, so each comparison must directly follow
  // its own FindSocr call.
  EXPECT_EQ(session_->Cls().FRegionSocrId, session_->Cls().qSOCR().Int(2));
  ASSERT_TRUE(session_->Cls().FindSocr("Р-Н"));
  EXPECT_EQ(session_->Cls().FDistrictSocrId, session_->Cls().qSOCR().Int(2));
  // Nothing was written: the database name did not change.
  EXPECT_FALSE(std::filesystem::exists(ini_));
}

// The settings go back to the file when the session ends: a first run creates it with
// DBName and the table box's DBFName; a database given for this session only is not
// written; the values read back are the ones written.
TEST_F(Connect, SessionEndWritesTheSettingsBack) {
  session_->file.fedtDBF = "/home/op/адреса.dbf";
  // Ends the session early to trigger the write; the reset in TearDown then finds a null pointer
  // and does nothing.
  session_.reset();
  ASSERT_TRUE(std::filesystem::exists(ini_));
  {
    Session again(op_, ini_);
    EXPECT_EQ(again.settings.DBName, "DB");
    EXPECT_EQ(again.settings.DBFName, "/home/op/адреса.dbf");
    EXPECT_EQ(again.file.fedtDBF, "/home/op/адреса.dbf");
    // Assigned straight to the settings, so it is saved when this block ends. The next block must
    // start after that, or it would still read "DB".
    again.settings.DBName = "/data/cladr.fdb";
  }
  {
    Session again(op_, ini_);
    EXPECT_EQ(again.settings.DBName, "/data/cladr.fdb");
    // Changes the DBName in use but not the one to be saved: the file must still give
    // /data/cladr.fdb to the last session.
    again.UseDatabaseForThisSession("/tmp/other.fdb");
    EXPECT_EQ(again.settings.DBName, "/tmp/other.fdb");
  }
  Session last(op_, ini_);
  EXPECT_EQ(last.settings.DBName, "/data/cladr.fdb");
  EXPECT_TRUE(op_.messages.empty());
}

TEST_F(Connect, SecondCallWhileConnectedDoesNothing) {
  session_->settings.DBName = SampleDbPath();
  session_->ConnectDatabase();
  // 1 is a marker: had the second call read the identifiers again, it would have been overwritten.
  session_->Cls().FRegionSocrId = 1;
  session_->ConnectDatabase();
  EXPECT_EQ(session_->Cls().FRegionSocrId, 1);
}

TEST_F(Connect, AfterDisconnectTheNextActionConnectsAgain) {
  session_->settings.DBName = SampleDbPath();
  session_->ConnectDatabase();
  int32_t ids = session_->Cls().FRegionSocrId;
  EXPECT_TRUE(session_->SilentlyConnected());
  session_->Disconnect();
  EXPECT_FALSE(session_->Connected());
  EXPECT_FALSE(session_->SilentlyConnected());  // the indicator is off
  // The same marker used the other way round: a real reconnect must replace the 1 with the
  // identifier seen the first time.
  session_->Cls().FRegionSocrId = 1;
  session_->ConnectDatabase();
  EXPECT_TRUE(session_->Connected());
  EXPECT_EQ(session_->Cls().FRegionSocrId, ids);
}

TEST_F(Connect, MissingFileIsReportedAtOnceWithItsPathAndReason) {
  session_->settings.DBName = "/nonexistent/none.fdb";
  op_.password = "typed";  // never asked: no password can help
  try {
    session_->ConnectDatabase();
    FAIL() << "connected to a missing database";
  } catch (const fb::Error& e) {
    // The path appears twice because the session's own prefix names the database and the reason
    // after it names the file.
    EXPECT_EQ(std::string(e.what()),
              "не удается подключиться к базе данных /nonexistent/none.fdb: /nonexistent/none.fdb: "
              "нет такого файла или папки");
  }
  EXPECT_FALSE(session_->Connected());
  EXPECT_EQ(op_.password_asks, 0);
  EXPECT_TRUE(op_.messages.empty());
}

TEST_F(Connect, UnreadableFileIsReportedAtOnce) {
  // Permissions are taken from a copy, so the sample database that other tests open stays
  // readable.
  const std::string copy = ini_ + ".fdb";
  std::filesystem::copy_file(SampleDbPath(), copy);
  std::filesystem::permissions(copy, std::filesystem::perms::none);
  const std::string want =
      "не удается подключиться к базе данных " + copy + ": " + copy + ": нет прав доступа";
  // Permission bits do not stop root, so the check runs in this process only for an ordinary user.
  if (geteuid() != 0) {
    session_->settings.DBName = copy;
    try {
      session_->ConnectDatabase();
      FAIL() << "connected to an unreadable file";
    } catch (const fb::Error& e) { EXPECT_EQ(std::string(e.what()), want); }
    EXPECT_EQ(op_.password_asks, 0);
  } else if (std::system("id nobody >/dev/null 2>&1") == 0) {
    // Root reads every file: the command runs as another user.
    const std::string err = ini_ + ".err";
    // Two levels of quoting: the inner calls protect each word for nobody's shell, the outer one
    // makes the whole command a single argument of su -c. The redirection to err sits inside, so
    // that shell opens the file.
    const std::string cmd = "su -s /bin/sh nobody -c " +
                            ShellQuote(ShellQuote(NORVIK_CLI) + " --db " + ShellQuote(copy) +
                                       " summary 2>" + ShellQuote(err)) +
                            " </dev/null";
    EXPECT_NE(std::system(cmd.c_str()), 0);
    const std::string said = Slurp(err);
    // Only the first line is compared. The expected text is converted because the command reports
    // in UTF-8, while the literals here are cp1251.
    EXPECT_EQ(said.substr(0, said.find('\n')), Cp1251ToUtf8("norvik-cli: " + want));
    std::filesystem::remove(err);
  } else {
    GTEST_SKIP() << "root reads every file and there is no other user to try with";
  }
  std::filesystem::remove(copy);
}

TEST_F(Connect, NotADatabaseIsNamedAsSuch) {
  const std::string junk = ini_ + ".junk.fdb";
  {
    std::ofstream out(junk, std::ios::binary);
    // A fixed pattern (0, 37, 74, ...) that repeats after 251 bytes, so each run sees the same
    // junk. The enclosing block closes the stream, which flushes the bytes before the connection
    // is tried.
    for (int i = 0; i < 5000; ++i) out.put(char(i * 37 % 251));
  }
  session_->settings.DBName = junk;
  try {
    session_->ConnectDatabase();
    FAIL() << "connected to a file that is no database";
  } catch (const fb::Error& e) {
    // rfind with position 0 tests for a prefix; the detail after the opening bracket is left
    // unchecked.
    EXPECT_EQ(std::string(e.what()).rfind("не удается подключиться к базе данных " + junk +
                                              ": база данных повреждена или это не база "
                                              "Firebird (",
                                          0),
              0u)
        << e.what();
  }
  EXPECT_EQ(op_.password_asks, 0);
  std::filesystem::remove(junk);
}

// A UTF-8 text whatever the narrow literals' code page.
std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// A path with Cyrillic letters, through DBName (cp1251, as zuviduv.ini holds it).
TEST_F(Connect, CyrillicPathOpens) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / (U8(u8"norvik-классификатор-") + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path db = dir / U8(u8"кладр.fdb");
  fs::copy_file(SampleDbPath(), db, fs::copy_options::overwrite_existing);
  {
    std::ofstream ini(ini_, std::ios::binary);
    // The file must be complete before the Session below is built, since its constructor reads it.
    // The name on disk is UTF-8 while DBName holds cp1251, so opening succeeds only if the session
    // converts it back.
    ini << "[INIT]\r\nDBName=" << *Utf8ToCp1251(db.string()) << "\r\n";
  }
  Session s(op_, ini_);
  s.preset = Credentials{"SYSDBA", ""};
  EXPECT_EQ(s.settings.DBName, *Utf8ToCp1251(db.string()));
  s.ConnectDatabase();
  EXPECT_TRUE(s.Connected());
  EXPECT_TRUE(s.Cls().FindSocr("ОБЛ"));
  s.Disconnect();
  fs::remove_all(dir);
}

TEST_F(Connect, ErrorsNeverCarryThePassword) {
  session_->settings.DBName = "/nonexistent/none.fdb";
  // Both passwords contain "secret", so a single search catches either one, in the error as well
  // as in the operator's messages.
  session_->preset = Credentials{"SYSDBA", "preset-secret"};
  op_.password = "typed-secret";
  try {
    session_->ConnectDatabase();
    FAIL() << "connected to a missing database";
  } catch (const fb::Error& e) {
    std::string what = e.what();
    EXPECT_EQ(what.find("secret"), std::string::npos) << what;
  }
  for (auto& m : op_.messages) EXPECT_EQ(m.find("secret"), std::string::npos);
}

// The same path on the command line (--db takes UTF-8).
TEST_F(Connect, CyrillicPathOpensThroughTheCommandLine) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / (U8(u8"norvik-кли-") + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path db = dir / U8(u8"Классификатор.fdb");
  fs::copy_file(SampleDbPath(), db, fs::copy_options::overwrite_existing);
  // A whole address is corrected, so the test covers reading from the database at this path and
  // not just the opening of it.
  const CliRun r = RunCli({"correct", "--engine", "context", U8(u8"Муром, ул. Мечникова, д. 10")},
                          "", db.string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::vector<std::string>{U8(u8"МУРОМ Г,МЕЧНИКОВА УЛ,Д. 10")});
  fs::remove_all(dir);
}

}  // namespace
}  // namespace norvik::test
