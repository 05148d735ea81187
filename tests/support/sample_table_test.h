// A test of table runs in the shared sample session: each test has a table file of its
// own (a temporary path named by the fixture's tag), the page's default field roles naming
// it and a clean operator record. The table is closed and its file removed afterwards.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "dbf_fixture.h"
#include "sample_db.h"
#include "session/file_settings.h"

namespace norvik::test {

class SampleTableTest : public SampleDb {
 protected:
  explicit SampleTableTest(std::string tag) : tag_(std::move(tag)) {}
  void SetUp() override {
    SampleDb::SetUp();
    path_ = TempTablePath(tag_);
    op_->Reset();
    S().tblDBF.Close();
    S().file = FileSettings{};
    S().file.fedtDBF = path_;
  }
  void TearDown() override {
    S().tblDBF.Close();
    S().file = FileSettings{};
    std::filesystem::remove(path_);
  }
  std::string path_;

 private:
  std::string tag_;
};

}  // namespace norvik::test
