// Connecting: the silent attempt, the prompted attempt, reconnecting, the type identifiers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "sample_db.h"

namespace norvik::test {
namespace {

// Takes a Session through connecting, reconnecting, failing to connect and ending, against real
// files on disk. A RecordingOperator stands in for the user, so password prompts and messages can
// be counted. A test puts a path in settings.DBName, calls ConnectDatabase, then looks at the
// classifier's type ids or at the exact fb::Error text. Settings reach the ini file when a session
// is destroyed, so the persistence test ends one session before opening the next. Two tests also
// go through the command line program in a process of its own.
class Connect : public ::testing::Test {
 protected:
  void SetUp() override {
    fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
    // The process id keeps test processes running side by side off each other's files; several
    // tests derive further file names from this one.
    ini_ = (std::filesystem::temp_directory_path() /
            ("norvik-connect-" + std::to_string(getpid()) + ".ini")).string();
    // A leftover file would feed old settings into the new session and defeat the tests that start
    // from no file.
    std::filesystem::remove(ini_);
    session_ = std::make_unique<Session>(op_, ini_);
    session_->preset = Credentials{"SYSDBA", ""};
  }
  void TearDown() override {
    // The session must end before the file is removed, or its write would bring the file back.
    // After a test that has already reset it, this does nothing.
    session_.reset();  // writes the settings back
    std::filesystem::remove(ini_);
  }
  // Declared before session_, so it is destroyed after the session that was given it.
  RecordingOperator op_;
  std::string ini_;
  std::unique_ptr<Session> session_;
};

TEST_F(Connect, SilentAttemptConnectsAndReadsTheTypeIds) {
  session_->settings.DBName = SampleDbPath();
  // -7 is a marker that connecting has to overwrite in both fields.
  session_->Cls().FRegionSocrId = -7;
  session_->Cls().FDistrictSocrId = -7;
  session_->ConnectDatabase();
  EXPECT_TRUE(session_->Connected());
  EXPECT_TRUE(session_->SilentlyConnected());
  EXPECT_TRUE(op_.messages.empty());
  EXPECT_EQ(op_.password_asks, 0);
  // FindSocr leaves qSOCR on the row it found, so the id in column 2 is read before the next
  // FindSocr moves on.
  ASSERT_TRUE(session_->Cls().FindSocr("ОБЛ"));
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
  session_.reset();
  ASSERT_TRUE(std::filesystem::exists(ini_));
  {
    Session again(op_, ini_);
    // This test never set DBName, so "DB" is the default that the first session wrote out.
    EXPECT_EQ(again.settings.DBName, "DB");
    EXPECT_EQ(again.settings.DBFName, "/home/op/адреса.dbf");
    EXPECT_EQ(again.file.fedtDBF, "/home/op/адреса.dbf");
    again.settings.DBName = "/data/cladr.fdb";
  }
  {
    // Each inner scope ends its session at the closing brace, so the next one reads what that
    // session wrote.
    Session again(op_, ini_);
    EXPECT_EQ(again.settings.DBName, "/data/cladr.fdb");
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
  session_->Cls().FRegionSocrId = 1;
  session_->ConnectDatabase();
  // The marker 1 survives only if the second call does not read the ids again.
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
  // Overwritten so that finding the first connection's id again proves it was reread, not merely
  // kept.
  session_->Cls().FRegionSocrId = 1;
  session_->ConnectDatabase();
  EXPECT_TRUE(session_->Connected());
  EXPECT_EQ(session_->Cls().FRegionSocrId, ids);
}

TEST_F(Connect, FailedSilentAttemptSaysSoOnceThenAsksForThePassword) {
  session_->settings.DBName = "/nonexistent/none.fdb";
  op_.password = std::nullopt;  // the operator cancels
  EXPECT_THROW(session_->ConnectDatabase(), fb::Error);
  EXPECT_FALSE(session_->Connected());
  ASSERT_EQ(op_.messages.size(), 1u);
  EXPECT_EQ(op_.messages[0], "Ошибка при подключении к ");
  EXPECT_EQ(op_.password_asks, 1);

  op_.password = "typed";  // a password that cannot help: the file is missing
  EXPECT_THROW(session_->ConnectDatabase(), fb::Error);
  EXPECT_EQ(op_.messages.size(), 2u);
  EXPECT_EQ(op_.password_asks, 2);
  EXPECT_FALSE(session_->Connected());
}

TEST_F(Connect, ErrorsNeverCarryThePassword) {
  session_->settings.DBName = "/nonexistent/none.fdb";
  // Both passwords contain "secret", so one search covers the preset one and the typed one.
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

}  // namespace
}  // namespace norvik::test
