// Fixture for tests that need the classifier: a session attached to the sample database
// that the set-up builds from data/ with our own importer (build/sample/cladr.fdb).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "classifier/fb/connection.h"
#include "classifier/fb/query.h"
#include "session/operator.h"
#include "session/session.h"

namespace norvik::test {

// Records what the core tells the operator.
class RecordingOperator : public Operator {
 public:
  std::vector<std::string> messages, memo, questions, progress;
  bool answer = true;
  // ProcessPendingInput asks to stop from this progress point on (1-based; 0: never).
  int stop_at_progress = 0;
  std::vector<std::string> table_fields;  // the field names of the last table opened
  int64_t record_count_shown = -1;
  std::optional<std::string> password;  // what AskPassword returns
  int password_asks = 0;
  bool Confirm(std::string_view q) override {
    questions.emplace_back(q);
    return answer;
  }
  void Message(std::string_view t) override { messages.emplace_back(t); }
  void MemoLine(std::string_view t) override { memo.emplace_back(t); }
  void ClearMemo() override { memo.clear(); }
  void Progress(std::string_view t, int64_t, int64_t) override { progress.emplace_back(t); }
  bool ProcessPendingInput() override {
    return stop_at_progress > 0 && int(progress.size()) >= stop_at_progress;
  }
  void TableOpened(int64_t, const std::vector<std::string>& names) override {
    table_fields = names;
  }
  void RecordCount(int64_t n) override { record_count_shown = n; }
  // Forgets what was recorded (between runs of one test).
  void Reset() {
    messages.clear();
    memo.clear();
    questions.clear();
    progress.clear();
    answer = true;
    stop_at_progress = 0;
  }
  std::optional<std::string> AskPassword(std::string_view, std::string_view) override {
    ++password_asks;
    return password;
  }
};

inline std::string SampleDbPath() { return NORVIK_SAMPLE_DB; }

// The codes of every object of the classifier, in code order.
inline std::vector<TKladrCodes> AllObjectCodes(Session& s) {
  std::vector<TKladrCodes> objects;
  fb::Query q(s.Cls().Connection());
  q.SetSQL(
      "select CODREG, CODDISTR, CODTOWN, CODPUNKT, CODSTREET from CLADR2 "
      "order by CODREG, CODDISTR, CODTOWN, CODPUNKT, CODSTREET");
  q.Execute();
  for (; !q.Eof(); q.Next()) {
    TKladrCodes k;
    for (int j = 0; j < 5; ++j) k[j] = q.Int(j + 1);
    objects.push_back(k);
  }
  return objects;
}

// A session connected to the sample database, one per test suite (connecting costs tens
// of milliseconds). Tests must not rely on state left by another test: every engine call
// starts from ClearLog and fresh run state.
class SampleDb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");  // the build's own folder
    if (!std::filesystem::exists(SampleDbPath()))
      GTEST_FAIL() << "sample database missing: " << SampleDbPath()
                   << " (run the set-up: scripts/setup.sh)";
    op_ = std::make_unique<RecordingOperator>();
    session_ = std::make_unique<Session>(
        *op_, (std::filesystem::temp_directory_path() /
               ("norvik-test-zuviduv-" + std::to_string(getpid()) + ".ini"))
                  .string());
    session_->settings.DBName = SampleDbPath();
    session_->preset = Credentials{"SYSDBA", ""};
    session_->ConnectDatabase();
  }
  static void TearDownTestSuite() {
    const std::string ini = session_ ? session_->IniPath() : std::string();
    session_.reset();  // writes the settings back
    op_.reset();
    if (!ini.empty()) std::filesystem::remove(ini);
  }
  void SetUp() override {
    if (!session_ || !session_->Connected()) GTEST_FAIL() << "no connection to the sample database";
  }
  Session& S() { return *session_; }
  Classifier& C() { return session_->Cls(); }
  static inline std::unique_ptr<RecordingOperator> op_;
  static inline std::unique_ptr<Session> session_;
};

}  // namespace norvik::test
