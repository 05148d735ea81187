// The service's workers: each a thread with its own classifier session (its own
// attachment, word list and log), so requests run in parallel and share nothing.
//
// Contract: Run hands a job to the next free worker and waits for it until a deadline; the
// time a job waits for a worker counts. A job still waiting at its deadline never runs. A
// job still running at its deadline is abandoned: Run returns kTimedOut at once, the job
// sees Abandoned() (a batch stops at its next item), the classifier statement it is
// running is cancelled (the job gets the engine's error), and its worker is replaced by a
// fresh one at once, so a stuck job holds no capacity; the old worker ends when its job
// returns.
// Drain lets the jobs handed in finish, then ends the workers. Thread-safe.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "session/operator.h"
#include "session/session.h"

namespace norvik::service {

// How a worker makes its session: the settings file and the database to use.
struct SessionConfig {
  std::string ini_path;  // empty: zuviduv.ini beside the executable
  std::string db;        // cp1251; empty: DBName of the settings file
};

// A worker's own state: the operator its session talks to (messages go to standard error,
// no password is ever asked) and the session.
class Worker {
 public:
  // The session of config; the database of config.db is for this session only (the
  // settings file keeps its own).
  explicit Worker(const SessionConfig& config);
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  Session& S() { return *session_; }

 private:
  class Op : public Operator {
   public:
    bool Confirm(std::string_view) override { return false; }
    void Message(std::string_view text) override;
  };
  Op op_;
  std::unique_ptr<Session> session_;
};

class WorkerPool {
 public:
  using Clock = std::chrono::steady_clock;
  // A job: runs on a worker; abandoned turns true when its caller stopped waiting.
  using Job = std::function<void(Worker&, const std::atomic<bool>& abandoned)>;
  enum class Outcome { kDone, kTimedOut, kClosed };

  // Starts n workers (at least 1); each makes its session and connects in its own thread.
  // Returns once every one has connected or failed to (Workers() tells how many serve).
  WorkerPool(int n, SessionConfig config);
  ~WorkerPool();  // Drain with no limit
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs job; rethrows what the job threw. kClosed once Drain has begun.
  Outcome Run(Job job, Clock::time_point deadline);
  // Refuses new jobs, lets those handed in finish and ends the workers; waits at most wait.
  // True when every worker has ended.
  bool Drain(Clock::duration wait);

  int Workers() const;       // workers serving now
  int Threads() const;       // worker threads not yet ended, replaced ones included
  int Busy() const;          // jobs running now
  long Replaced() const;     // workers replaced after a timed-out job
  long Failed() const;       // workers that could not make their session

  // The state the pool and its threads share (worker_pool.cpp); a thread keeps it alive.
  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace norvik::service
