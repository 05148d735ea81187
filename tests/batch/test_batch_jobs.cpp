// The correcting and checking runs with their record work in several workers: the table
// they leave is byte for byte the table one worker leaves, for every engine, and a stop
// request ends the run after the record in hand with every record before it written and
// none after it. The workers never write the settings file, workers that cannot connect
// leave the work to the run's own session, and the operator's input gets through while the
// pool grows. The line commands keep the input's
// order with several workers.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "batch/address_runs.h"
#include "cli_runner.h"
#include "dbf_fixture.h"
#include "file_bytes.h"
#include "generated_addresses.h"
#include "jobs/session_pool.h"
#include "sample_table_test.h"
#include "text/utf8_cp1251.h"

namespace norvik::test {
namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 3000;

class BatchJobs : public SampleTableTest {
 protected:
  BatchJobs() : SampleTableTest("batch-jobs") {}
  void SetUp() override {
    SampleTableTest::SetUp();
    if (addresses_.empty()) addresses_ = GeneratedAddresses(S(), kRecords);
    ASSERT_EQ(addresses_.size(), std::size_t(kRecords));
    Rows rows;
    for (const std::string& a : addresses_) rows.push_back({a, "", ""});
    original_ = path_ + ".original";
    WriteTable(original_,
               {CharField("ADRFACT", 120), CharField("ADRNEW", 200), NumField("MARK", 2)}, rows);
  }
  void TearDown() override {
    fs::remove(original_);
    SampleTableTest::TearDown();
  }
  // The table after run with jobs workers, as bytes.
  std::string After(batch::RunOutcome (*run)(Session&), int jobs) {
    fs::copy_file(original_, path_, fs::copy_options::overwrite_existing);
    S().file.jobs = jobs;
    const batch::RunOutcome out = run(S());
    EXPECT_TRUE(out.confirmed);
    EXPECT_EQ(out.counters.n, kRecords);
    return Slurp(path_);
  }
  static inline std::vector<std::string> addresses_;
  std::string original_;
};

struct EngineSetting {
  const char* name;
  bool match, context, words;
};

TEST_F(BatchJobs, EveryEngineWritesTheSameTableWithFourWorkersAsWithOne) {
  const EngineSetting engines[] = {{"match", true, false, false},
                                   {"context", false, true, false},
                                   {"free", false, false, false},
                                   {"words", false, false, true}};
  for (const EngineSetting& e : engines) {
    SCOPED_TRACE(e.name);
    S().file.chkMatch = e.match;
    S().file.chkUseInfo = e.context;
    S().file.chkNew = e.words;
    const std::string one = After(&batch::RunCorrectDB, 1);
    EXPECT_EQ(After(&batch::RunCorrectDB, 4), one);
    // Not vacuous: most records were written.
    EXPECT_NE(one, Slurp(original_));
    int written = 0;
    for (const auto& r : ReadTable(path_)) written += !r[1].empty();
    EXPECT_GT(written, kRecords / 2);
  }
  S().file.chkMatch = false;
  S().file.chkUseInfo = true;
  const std::string checked = After(&batch::RunCheckDB, 1);
  EXPECT_EQ(After(&batch::RunCheckDB, 3), checked);
}

TEST_F(BatchJobs, StopWithWorkersLeavesTheRecordsBeforeItWrittenAndNoneAfter) {
  const Rows whole = (After(&batch::RunCorrectDB, 1), ReadTable(path_));
  const Rows before = ReadTable(original_);
  fs::copy_file(original_, path_, fs::copy_options::overwrite_existing);
  S().file.jobs = 4;
  op_->stop_at_progress = 300;  // progress every 2nd record: about 600 records
  const batch::RunOutcome out = batch::RunCorrectDB(S());
  ASSERT_TRUE(out.stopped);
  const Rows now = ReadTable(path_);
  ASSERT_EQ(now.size(), std::size_t(kRecords));
  ASSERT_GT(out.counters.n, 0);
  ASSERT_LT(out.counters.n, kRecords);
  for (int64_t i = 0; i < kRecords; ++i)
    ASSERT_EQ(now[i], i < out.counters.n ? whole[i] : before[i]) << "record " << i + 1;
}

// The workers read the run's settings file and never write it: the run's own session does,
// when it ends.
TEST_F(BatchJobs, WorkersLeaveTheSettingsFileAlone) {
  fs::remove(S().IniPath());
  S().file.chkMatch = false;
  After(&batch::RunCheckDB, 4);
  After(&batch::RunCorrectDB, 4);
  EXPECT_FALSE(fs::exists(S().IniPath()));
}

// Workers that cannot connect (here: the database named now is missing, the run's session
// is connected already) leave the records to the run's own session, which does them all.
TEST_F(BatchJobs, WorkersThatCannotConnectLeaveTheWorkToTheRunsSession) {
  const std::string one = After(&batch::RunCheckDB, 1);
  ASSERT_TRUE(S().Connected());
  const std::string db = S().settings.DBName;
  S().settings.DBName = (fs::temp_directory_path() / "norvik-no-such-classifier.fdb").string();
  const std::string four = After(&batch::RunCheckDB, 4);
  S().settings.DBName = db;
  EXPECT_EQ(four, one);
  EXPECT_NE(one, Slurp(original_));
}

// While the pool grows, the operator's input gets through after each connection; a stop
// asked for there is kept for the run.
TEST_F(BatchJobs, TheOperatorsInputGetsThroughWhileThePoolGrows) {
  op_->progress.push_back("0/0");
  op_->stop_at_progress = 1;  // every look at the input asks to stop
  S().FStop = false;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<std::future<int>> done;
  {
    jobs::SessionPool pool(S(), 3);
    EXPECT_FALSE(S().FStop);  // the first worker is made before any work
    for (int i = 0; i < 6; ++i)
      done.push_back(pool.Submit([released, i](Session&) {
        released.wait();
        return i;
      }));
    EXPECT_EQ(pool.Size(), 3);
    EXPECT_TRUE(S().FStop);
    release.set_value();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(done[i].get(), i);
  }
  S().FStop = false;
}

TEST_F(BatchJobs, LineCommandsKeepTheInputOrderWithWorkers) {
  std::string input;
  for (int i = 0; i < 1500; ++i) input += Cp1251ToUtf8(addresses_[i]) + "\n";
  input += "\xF0\x9F\x98\x80 no cp1251 form\n" + Cp1251ToUtf8(addresses_[1]) + "\n";
  for (const char* cmd : {"correct", "check"}) {
    SCOPED_TRACE(cmd);
    const CliRun one = RunCli({cmd, "-", "--jobs", "1"}, input);
    const CliRun four = RunCli({cmd, "-", "--jobs", "4"}, input);
    ASSERT_EQ(one.out.size(), 1502u);
    EXPECT_EQ(four.out, one.out);
    EXPECT_EQ(one.out[1500], "-1\t\t");
    EXPECT_EQ(one.out[1501], one.out[1]);
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(four.status, 1);
    EXPECT_NE(four.err.find(Cp1251ToUtf8("строка 1501: не ")), std::string::npos) << four.err;
  }
}

}  // namespace
}  // namespace norvik::test
