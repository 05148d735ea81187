// zuviduv.ini and the deployment's preset account.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "session/credentials.h"
#include "session/settings.h"

namespace norvik {
namespace {

namespace fs = std::filesystem;

// Checks how the ini file and the preset account are read and written, using real files in a
// temporary directory named after the process id. Tests write exact bytes, load them, and compare
// the resulting fields or the bytes saved back; binary streams keep the CRLF line ends as they
// are. PresetAccount reuses the directory by pointing XDG_CONFIG_HOME at it, so that
// LoadCredentials looks for its file there. The directory is created anew before a fixture's test
// and removed after it.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("norvik-settings-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  static std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void Write(const std::string& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  fs::path dir_;
};

using SettingsFile = TempDir;

TEST_F(SettingsFile, MissingFileKeepsDefaultsAndSaveCreatesIt) {
  Settings s;
  // Set before loading to show that a missing file leaves the caller's values alone. The user name
  // and role do not appear in the file created below.
  s.DBFName = GetExeDir() + "*.dbf";
  LoadSettings(Path("zuviduv.ini"), s);
  EXPECT_EQ(s.DBName, "DB");
  EXPECT_EQ(s.UserRole, "");
  EXPECT_EQ(s.DBFName, GetExeDir() + "*.dbf");
  SaveSettings(Path("zuviduv.ini"), s);
  EXPECT_EQ(Read(Path("zuviduv.ini")),
            "[INIT]\r\nDBName=DB\r\nDBFName=" + GetExeDir() + "*.dbf\r\n");
}

TEST_F(SettingsFile, LongValuesAreCutToTheirWidths) {
  Write(Path("zuviduv.ini"), "[INIT]\r\nDBName=" + std::string(200, 'D') +
                                 "\r\nUserName=" + std::string(20, 'U') +
                                 "\r\nUserRole=" + std::string(15, 'R') + "\r\n");
  Settings s;
  LoadSettings(Path("zuviduv.ini"), s);
  // 200 characters are cut to 127 and 20 to 15, while the role, at exactly 15, passes unchanged.
  EXPECT_EQ(s.DBName, std::string(127, 'D'));
  EXPECT_EQ(s.UserName, std::string(15, 'U'));
  EXPECT_EQ(s.UserRole, std::string(15, 'R'));  // a 15-character role is kept whole
}

TEST_F(SettingsFile, SaveWritesOnlyDatabaseAndTableNamesAndKeepsTheRest) {
  // DBName also stands in [OTHER], where it must survive, and the section is spelled [init] to
  // show that its case does not matter. DBName is replaced in place; DBFName, absent so far, goes
  // after the section's last key and before the blank line.
  Write(Path("zuviduv.ini"),
        "; "
        "note\r\n[OTHER]\r\nDBName=keep\r\n[init]\r\nUserName=OPER\r\nDBName=old\r\n\r\n[LAST]"
        "\r\nX=1\r\n");
  Settings s;
  LoadSettings(Path("zuviduv.ini"), s);
  EXPECT_EQ(s.DBName, "old");
  EXPECT_EQ(s.UserName, "OPER");
  s.DBName = "server:/data/cladr.fdb";
  // Changed in memory only: the saved file must still say OPER.
  s.UserName = "CHANGED";
  s.DBFName = "/home/op/a.dbf";
  SaveSettings(Path("zuviduv.ini"), s);
  EXPECT_EQ(Read(Path("zuviduv.ini")),
            "; note\r\n[OTHER]\r\nDBName=keep\r\n[init]\r\nUserName=OPER\r\n"
            "DBName=server:/data/cladr.fdb\r\nDBFName=/home/op/a.dbf\r\n\r\n[LAST]\r\nX=1\r\n");
}

TEST_F(SettingsFile, ValuesLoseTheBlanksAndQuotesAroundThem) {
  Write(Path("zuviduv.ini"),
        "[INIT]\r\nDBName = \"/data/my cladr.fdb\"  \r\nUserName=\tOPER \r\n"
        "UserRole=\"\"\r\nDBFName= /home/op/a b.dbf\r\n");
  Settings s;
  // A value set beforehand shows that a quoted empty string in the file overwrites it, unlike a
  // missing key.
  s.UserRole = "X";
  LoadSettings(Path("zuviduv.ini"), s);
  EXPECT_EQ(s.DBName, "/data/my cladr.fdb");
  EXPECT_EQ(s.UserName, "OPER");
  EXPECT_EQ(s.UserRole, "");
  EXPECT_EQ(s.DBFName, "/home/op/a b.dbf");
  // One quote alone is part of the value.
  Write(Path("zuviduv.ini"), "[INIT]\r\nDBName=\"half\r\n");
  LoadSettings(Path("zuviduv.ini"), s);
  EXPECT_EQ(s.DBName, "\"half");
}

TEST_F(SettingsFile, ThreadsSavingOneFileAtOnceAllSucceed) {
  // The sessions of a service's workers live in one process and may write one file.
  const std::string ini = Path("zuviduv.ini");
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      Settings s;
      s.DBName = "db" + std::to_string(t);
      for (int i = 0; i < 300; ++i) {
        // An exception leaving a thread function would end the whole process, so failures are
        // counted here and checked after the join.
        try {
          SaveSettings(ini, s);
        } catch (const std::exception&) { ++failures; }
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  Settings back;
  LoadSettings(ini, back);
  // Which thread saves last is not fixed, so only the common prefix is checked. The lower case
  // matters: the default "DB" would not match if the file were lost or empty.
  EXPECT_EQ(back.DBName.substr(0, 2), "db");
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename(), "zuviduv.ini") << "a temporary file left behind";
}

TEST(ExeDir, EndsWithSeparatorAndHoldsTheBinary) {
  std::string d = GetExeDir();
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d.back(), '/');
  // Tied to the name of the test binary; renaming the target breaks this check.
  EXPECT_TRUE(fs::exists(d + "norvik_tests"));
}

class PresetAccount : public TempDir {
 protected:
  void SetUp() override {
    // The base must run first, because it sets and creates dir_, which the lines below use.
    TempDir::SetUp();
    unsetenv("NORVIK_DB_USER");
    unsetenv("NORVIK_DB_PASSWORD");
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    fs::create_directories(dir_ / "norvik");
  }
  void TearDown() override {
    // Environment variables belong to the process, so a value left set would carry over into later
    // tests.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("NORVIK_DB_USER");
    unsetenv("NORVIK_DB_PASSWORD");
    TempDir::TearDown();
  }
  std::string File() const { return (dir_ / "norvik" / "credentials").string(); }
};

TEST_F(PresetAccount, DefaultsToTheEmbeddedAccountWithoutAPassword) {
  std::string warning;
  Credentials c = LoadCredentials(&warning);
  EXPECT_EQ(c.user, "SYSDBA");
  EXPECT_EQ(c.password, "");
  EXPECT_EQ(warning, "");
}

TEST_F(PresetAccount, OwnerOnlyFileIsReadAndAnyOtherModeRefused) {
  Write(File(), "user=OPER\npassword=s3cret\n");
  chmod(File().c_str(), 0600);
  std::string warning;
  Credentials c = LoadCredentials(&warning);
  EXPECT_EQ(c.user, "OPER");
  EXPECT_EQ(c.password, "s3cret");

  // Only the mode changes, the content stays valid: the file is now ignored in favour of the
  // default account, and the warning tells how to mend the mode without quoting the password.
  chmod(File().c_str(), 0644);
  c = LoadCredentials(&warning);
  EXPECT_EQ(c.user, "SYSDBA");
  EXPECT_EQ(c.password, "");
  EXPECT_NE(warning.find("chmod 600"), std::string::npos);
  EXPECT_EQ(warning.find("s3cret"), std::string::npos);
}

TEST_F(PresetAccount, EnvironmentWinsOverTheFile) {
  Write(File(), "user=OPER\npassword=s3cret\n");
  // The file is given the accepted mode, so that it loses to the environment and not because it
  // was refused.
  chmod(File().c_str(), 0600);
  setenv("NORVIK_DB_USER", "ENVUSER", 1);
  setenv("NORVIK_DB_PASSWORD", "envpw", 1);
  Credentials c = LoadCredentials();
  EXPECT_EQ(c.user, "ENVUSER");
  EXPECT_EQ(c.password, "envpw");
}

}  // namespace
}  // namespace norvik
