// TextFile: the target takes the new content only when the file is closed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "file_bytes.h"
#include "text/text_file.h"

namespace norvik::test {
namespace {

namespace fs = std::filesystem;

// The process id in the directory name keeps test processes running side by side apart. Each test
// starts with an empty directory, which the entry counts rely on.
class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("norvik-textfile-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    path_ = (dir_ / "REPORT.TXT").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  // A working file left beside the target would raise this count, so the tests expect exactly 1.
  int Entries() const { return int(std::distance(fs::directory_iterator(dir_), {})); }
  fs::path dir_;
  std::string path_;
};

TEST_F(TextFileTest, ClosedFileReplacesTheTarget) {
  Spit(path_, "old");
  TextFile f(path_);
  f.Write("new ");
  EXPECT_EQ(Slurp(path_), "old");  // untouched while written
  f.Write("text");
  f.Close();
  EXPECT_EQ(Slurp(path_), "new text");
  EXPECT_EQ(Entries(), 1);
  struct stat st {};
  stat(path_.c_str(), &st);
  // The mask can be read only by setting it, so it is put back at once. With a mask of 022 the
  // expected mode is 0644.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(TextFileTest, FileGivenUpLeavesTheTargetAsItWas) {
  Spit(path_, "old");
  {
    // The inner scope ends the object without Close, which is how a write is given up.
    TextFile f(path_);
    f.Write("half of it");
  }
  EXPECT_EQ(Slurp(path_), "old");
  EXPECT_EQ(Entries(), 1);
  {
    TextFile f((dir_ / "NEW.TXT").string());
    f.Write("half");
  }
  EXPECT_FALSE(fs::exists(dir_ / "NEW.TXT"));
  EXPECT_EQ(Entries(), 1);
}

}  // namespace
}  // namespace norvik::test
