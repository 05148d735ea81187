// One pool of worker sessions, for every front end that works on many addresses at once:
// the table runs, the line commands, the service. Each worker is a thread with a Session
// of its own (its own attachment, word list and log); sessions share nothing, so the
// engines run on all of them at once.
//
// Two ways in, on one queue:
//   Submit(f)           queues f(session) and gives its result (or failure) through a
//                       future; the caller keeps whatever order it wants.
//   Run(job, deadline)  hands job to the next free worker and waits for it until deadline
//                       (the time it waits for a worker counts). A job still waiting at
//                       its deadline never runs. A job still running at its deadline is
//                       abandoned: Run returns kTimedOut at once, the job sees abandoned
//                       (a batch stops at its next item), the classifier statement it is
//                       running is cancelled (the job gets the engine's error), and its
//                       worker is replaced by a fresh one, so a stuck job holds no
//                       capacity; the old worker ends when its job returns.
//
// Workers and connections (PoolOptions): `start` workers are made with the pool, which
// waits until each has connected or failed to; with `grow`, another is made whenever work
// is queued while every worker is busy, up to `workers` (a short input never waits for
// many connections; after a worker that could not connect no more are tried). Every
// worker connects in its own thread; the engine's process-wide set-up (the lock folder,
// fb::PrepareEngine) runs once on the thread that makes the pool, before any worker
// connects.
//
// Example:
//   jobs::SessionPool pool(session, {.workers = 4});
//   auto n = pool.Submit([](Session& w) { return CheckAddress(w, "..."); });
//   int errors = n.get();
//
// Invariants: worker sessions are made on the thread that makes the pool or queues the
// work, from a copy of the settings taken when the pool was made; they never write the
// settings file back unless the source asks for it (then one at a time). Destruction
// drops the queued work (Submit's futures report a broken promise, Run returns kClosed),
// waits for the work in hand and closes the workers' sessions. Drain instead lets the
// queued work finish. Every member is thread-safe, Submit and Run included.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "session/operator.h"
#include "session/session.h"

namespace norvik::jobs {

// The number of workers for a jobs setting: jobs itself when above 0, else the number of
// cores (at least 1); never more than items, the pieces of work there are.
int JobCount(int jobs, int64_t items = INT64_MAX);

// Where the workers' sessions come from.
struct SessionSource {
  // Like a main session: its settings file (read, never written back), settings, account,
  // field roles and options, trace and log switches, as they are when the pool is made.
  // Its operator lets pending input through after each further worker is made (a stop
  // asked for there sets main's FStop).
  static SessionSource Like(Session& main);
  // From a settings file (empty: zuviduv.ini beside the executable) and a database
  // (cp1251; empty: DBName of the settings file), for this session only. Such a session
  // writes the settings file back when it ends, as any session does.
  static SessionSource FromFile(std::string ini_path, std::string db = {});

  std::string ini_path;
  std::string db;
  std::optional<Settings> settings;  // Like: the copies of main
  std::optional<Credentials> preset;
  std::optional<FileSettings> file;
  bool trace_to_memo = false, log_enabled = true;
  Session* main = nullptr;  // Like: the session whose operator is asked between connections
  // What a worker's session says to its operator (an account warning, a failed
  // connection); nothing when empty.
  std::function<void(std::string_view)> message;
  bool confirm = true;  // what a question to the worker's operator gets (FromFile: no)
};

struct PoolOptions {
  int workers = 1;  // at most this many (at least 1)
  int start = 1;  // made with the pool (1 .. workers)
  bool grow = true;  // more made as the work needs them, up to workers
  bool connect = true;  // false: sessions not connected (work that needs no classifier)
};

// A worker's own state: the operator its session talks to and the session.
class Worker {
 public:
  explicit Worker(const SessionSource& source);
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  Session& S() { return *session_; }

 private:
  class Op : public Operator {
   public:
    std::function<void(std::string_view)> message;
    bool confirm = true;
    bool Confirm(std::string_view) override { return confirm; }
    void Message(std::string_view text) override {
      if (message) message(text);
    }
  };
  Op op_;
  std::unique_ptr<Session> session_;
  bool writes_settings_ = false;
};

class SessionPool {
 public:
  using Clock = std::chrono::steady_clock;
  // A job: runs on a worker; abandoned turns true when its caller stopped waiting.
  using Job = std::function<void(Worker&, const std::atomic<bool>& abandoned)>;
  enum class Outcome { kDone, kTimedOut, kClosed };

  // Makes options.start workers and waits until each has connected or failed to. Throws
  // what the first failure threw (fb::Error) when not one of them connected and
  // throw_if_none; else Workers() tells how many serve.
  SessionPool(SessionSource source, PoolOptions options, bool throw_if_none = true);
  // Workers like main, made as the work needs them; the first is made here (throws
  // fb::Error when it cannot connect).
  SessionPool(Session& main, int workers);
  ~SessionPool();
  SessionPool(const SessionPool&) = delete;
  SessionPool& operator=(const SessionPool&) = delete;

  // Queues f(worker session); its result or failure comes through the future.
  template <class F>
  auto Submit(F&& f) -> std::future<std::invoke_result_t<F&, Session&>> {
    using R = std::invoke_result_t<F&, Session&>;
    auto task = std::make_shared<std::packaged_task<R(Session&)>>(std::forward<F>(f));
    std::future<R> result = task->get_future();
    Enqueue([task](Worker& w, const std::atomic<bool>&) { (*task)(w.S()); });
    return result;
  }

  // Runs job; rethrows what the job threw. kClosed once Drain has begun.
  Outcome Run(Job job, Clock::time_point deadline);
  // Refuses new work, lets the work handed in finish and ends the workers; waits at most
  // wait. True when every worker has ended.
  bool Drain(Clock::duration wait);

  int Size() const;  // workers made and not failed (connected or connecting)
  int Workers() const;  // workers serving now
  int Threads() const;  // worker threads not yet ended, replaced ones included
  int Busy() const;  // jobs running now
  long Replaced() const;  // workers replaced after a timed-out job
  long Failed() const;  // workers that could not make their session or connect

  // The state the pool and its threads share (session_pool.cpp); a thread keeps it alive.
  struct Shared;

 private:
  void Enqueue(Job job);

  std::shared_ptr<Shared> shared_;
};

// A pool of up to workers sessions like main, or none when not even the first can be made
// (main's account was typed at the password prompt, which is never kept, or the server
// takes no more connections): the caller then does its work on its own session.
std::unique_ptr<SessionPool> WorkersIfAny(Session& main, int workers);

}  // namespace norvik::jobs
