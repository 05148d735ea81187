// The directory run tests: a fresh table per test in the shared sample session, with the
// page's default field roles and a clean operator record.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "case_file.h"
#include "dbf_fixture.h"
#include "sample_db.h"
#include "sample_table_test.h"
#include "session/file_settings.h"
#include "test_check_util.h"

namespace norvik::test {

// The first count fields of each case: the rows of a table as written.
inline Rows RowsOf(const std::vector<Case>& cases, size_t count) {
  Rows rows;
  for (const Case& c : cases)
    rows.emplace_back(c.f.begin(), c.f.begin() + std::min(count, c.f.size()));
  return rows;
}

// A row's cp1251 values as UTF-8, for readable failures.
inline std::vector<std::string> Utf8(const std::vector<std::string>& row) {
  std::vector<std::string> v;
  for (const std::string& x : row) v.push_back(U(x));
  return v;
}

class DirectoryRunTest : public SampleTableTest {
 protected:
  DirectoryRunTest() : SampleTableTest("directory") {}
  void SetUp() override {
    SampleTableTest::SetUp();
    S().FTraceToMemo = false;
    S().Log().FLogEnabled = true;
  }
  void Write(const std::vector<dbf::FieldDef>& fields, const Rows& rows) {
    WriteTable(path_, fields, rows);
  }
  Rows Read() { return ReadTable(path_); }
  // The memo lines starting with prefix.
  std::vector<std::string> MemoStarting(const std::string& prefix) const {
    std::vector<std::string> v;
    for (const std::string& l : op_->memo)
      if (l.rfind(prefix, 0) == 0) v.push_back(l);
    return v;
  }
};

}  // namespace norvik::test
