// The pool of worker sessions as the service uses it (every worker connected at once,
// Run with a deadline): jobs in parallel, each on a worker with its own session, and the
// time limit of a job that waits or runs too long.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <ibase.h>

#include "classifier/fb/query.h"
#include "jobs/session_pool.h"
#include "service_fixture.h"

namespace norvik::test {
namespace {

using jobs::Worker;
using namespace std::chrono_literals;

// n workers made and connected with the pool, never more.
struct WorkerPool : jobs::SessionPool {
  WorkerPool(int n, jobs::SessionSource source)
      : jobs::SessionPool(std::move(source), {.workers = n, .start = n, .grow = false}, false) {}
};

// The process id in the settings file's name keeps test processes that run at the same time from
// sharing one file.
jobs::SessionSource SampleConfig() {
  fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
  return jobs::SessionSource::FromFile(
      (std::filesystem::temp_directory_path() /
       ("norvik-test-workers-" + std::to_string(getpid()) + ".ini"))
          .string(),
      SampleDbPath());
}

TEST(SessionPool, RunJobsAtOnceEachOnItsOwnSession) {
  constexpr int kWorkers = 3;
  WorkerPool pool(kWorkers, SampleConfig());
  EXPECT_EQ(pool.Workers(), kWorkers) << "every worker is connected once the pool is made";
  std::mutex m;
  std::condition_variable all_in;
  int running = 0;
  std::vector<Session*> sessions;
  std::vector<std::thread> callers;
  std::atomic<int> met{0};
  for (int i = 0; i < kWorkers; ++i)
    callers.emplace_back([&] {
      // The 30 s deadline outlasts the 20 s wait inside the job, so jobs that fail to meet show up
      // as a low count in met before their time limit ends them.
      auto outcome = pool.Run(
          [&](Worker& w, const std::atomic<bool>&) {
            std::unique_lock lk(m);
            // The jobs share this vector and the counter, so both change only under m; the wait
            // below releases m so that the next job can get in.
            sessions.push_back(&w.S());
            ++running;
            // With three jobs, running goes 1, 2, 3 and the third wakes the other two. Run one
            // after another, the first would see running stay at 1 until its wait expired, and met
            // would end below 3.
            all_in.notify_all();
            // Only jobs running at the same time all get past this.
            if (all_in.wait_for(lk, 20s, [&] { return running == kWorkers; })) ++met;
            EXPECT_TRUE(w.S().Connected());
          },
          WorkerPool::Clock::now() + 30s);
      EXPECT_EQ(outcome, WorkerPool::Outcome::kDone);
    });
  // After the joins no job can still touch sessions, so it is read below without the lock.
  for (std::thread& c : callers) c.join();
  EXPECT_EQ(met, kWorkers);
  // std::unique drops only neighbouring duplicates, hence the sort: A, B, A would otherwise count
  // as 3 sessions instead of 2.
  std::sort(sessions.begin(), sessions.end());
  EXPECT_EQ(std::unique(sessions.begin(), sessions.end()) - sessions.begin(), kWorkers);
}

TEST(SessionPool, AJobStillWaitingAtItsDeadlineNeverRuns) {
  WorkerPool pool(1, SampleConfig());
  std::atomic<bool> release{false}, late_ran{false};
  std::thread busy([&] {
    pool.Run(
        [&](Worker&, const std::atomic<bool>&) {
          while (!release) std::this_thread::sleep_for(1ms);
        },
        WorkerPool::Clock::now() + 30s);
  });
  while (pool.Busy() == 0) std::this_thread::sleep_for(1ms);
  // The only worker is already held by the busy job until release is set, so this job can't start
  // within its 50 ms.
  auto outcome = pool.Run([&](Worker&, const std::atomic<bool>&) { late_ran = true; },
                          WorkerPool::Clock::now() + 50ms);
  EXPECT_EQ(outcome, WorkerPool::Outcome::kTimedOut);
  // This must come before the join, because the busy job loops until it sees release.
  release = true;
  busy.join();
  // A further job through the same worker gives a late job left in the queue its chance to run
  // before late_ran is checked.
  EXPECT_EQ(pool.Run([](Worker&, const std::atomic<bool>&) {}, WorkerPool::Clock::now() + 30s),
            WorkerPool::Outcome::kDone);
  EXPECT_FALSE(late_ran);
  // A timeout spent waiting costs no worker; only a job that overruns does, as the next test
  // shows.
  EXPECT_EQ(pool.Replaced(), 0);
}

TEST(SessionPool, AJobRunningPastItsDeadlineIsAbandonedAndItsWorkerReplaced) {
  WorkerPool pool(1, SampleConfig());
  std::atomic<bool> started{false}, saw_abandoned{false};
  auto outcome = pool.Run(
      [&](Worker&, const std::atomic<bool>& abandoned) {
        started = true;
        // This bound ends the job even if the flag is never raised; saw_abandoned then stays false
        // and the test fails instead of hanging.
        const auto give_up = WorkerPool::Clock::now() + 20s;
        while (!abandoned && WorkerPool::Clock::now() < give_up) std::this_thread::sleep_for(1ms);
        saw_abandoned = abandoned.load();
      },
      WorkerPool::Clock::now() + 200ms);
  EXPECT_EQ(outcome, WorkerPool::Outcome::kTimedOut);
  // Without a start, the timeout would be the waiting case above and would say nothing about
  // replacement.
  ASSERT_TRUE(started) << "the job did not start within its time";
  EXPECT_EQ(pool.Replaced(), 1);
  EXPECT_EQ(pool.Workers(), 1);
  // The fresh worker serves while the old one may still be finishing.
  EXPECT_EQ(pool.Run([](Worker& w, const std::atomic<bool>&) { EXPECT_TRUE(w.S().Connected()); },
                     WorkerPool::Clock::now() + 30s),
            WorkerPool::Outcome::kDone);
  // Run returned while the abandoned job could still be running, so the pool is drained before
  // saw_abandoned is read.
  EXPECT_TRUE(pool.Drain(30s));
  EXPECT_TRUE(saw_abandoned);
  EXPECT_EQ(pool.Run([](Worker&, const std::atomic<bool>&) {}, WorkerPool::Clock::now() + 1s),
            WorkerPool::Outcome::kClosed);
}

TEST(SessionPool, AJobPastItsDeadlineHasItsStatementCancelled) {
  WorkerPool pool(1, SampleConfig());
  std::atomic<bool> started{false}, cancelled{false};
  auto outcome = pool.Run(
      [&](Worker& w, const std::atomic<bool>&) {
        // Hours of work for the engine.
        fb::Query q(w.S().Cls().Connection());
        // The rows to count grow with the fourth power of the table: 1,000 names would give 10^12
        // combinations.
        q.SetSQL(
            "select count(*) from CLNAME a cross join CLNAME b cross join CLNAME c "
            "cross join CLNAME d");
        started = true;
        try {
          // Execute and the fetch loop share one try block, so the cancellation is caught
          // whichever of them it interrupts. Another engine error leaves cancelled false.
          q.Execute();
          while (!q.Eof()) q.Next();
        } catch (const fb::Error& e) { cancelled = e.Has(isc_cancelled); }
      },
      WorkerPool::Clock::now() + 1500ms);
  EXPECT_EQ(outcome, WorkerPool::Outcome::kTimedOut);
  ASSERT_TRUE(started);
  // The replaced worker's thread ends once its statement stops.
  for (int i = 0; i < 3000 && pool.Threads() > 1; ++i) std::this_thread::sleep_for(10ms);
  // The loop above waits at most 3000 × 10 ms, or 30 s. Once the old thread is gone, the job has
  // finished writing cancelled.
  EXPECT_EQ(pool.Threads(), 1);
  EXPECT_TRUE(cancelled) << "the statement ended by the engine's cancellation";
  EXPECT_EQ(pool.Run([](Worker& w, const std::atomic<bool>&) { EXPECT_TRUE(w.S().Connected()); },
                     WorkerPool::Clock::now() + 30s),
            WorkerPool::Outcome::kDone);
}

TEST(SessionPool, AJobsFaultReachesItsCaller) {
  WorkerPool pool(1, SampleConfig());
  // The exception is thrown in the job and has to come out of Run with its type kept; a plain
  // std::exception would not satisfy this check.
  EXPECT_THROW(pool.Run([](Worker&, const std::atomic<bool>&) { throw std::runtime_error("x"); },
                        WorkerPool::Clock::now() + 30s),
               std::runtime_error);
}

}  // namespace
}  // namespace norvik::test
