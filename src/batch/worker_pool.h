// Workers for the record work of the correcting and checking runs (and of any front end
// that corrects many addresses: the line commands, a service). Each worker is a thread
// with a Session of its own, made like the main session (settings, account, field roles
// and options, the log and trace switches) and connected to the classifier with its own
// attachment; sessions share nothing, so the engines run on all of them at once.
//
// Work is queued with Submit and its result taken from the returned future, in whatever
// order the caller keeps (RecordsAhead below keeps the table's). A failure of the work is
// the future's exception.
//
// Workers are made as the work needs them: the first at once, another whenever work is
// queued while every worker is busy, up to the number asked for (a short input never
// waits for many connections). After each further connection the main session's operator
// lets pending input through (Operator::ProcessPendingInput; a stop it asks for sets the
// main session's FStop).
//
// Invariants: the worker sessions are made and connected on the thread that makes the
// pool and queues the work, one after another; they read the main session's settings file
// and never write it back (the main session does); destruction drops the queued work (its
// futures report a broken promise), waits for the work in hand and closes the workers'
// sessions.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "dbf/dbf_table.h"
#include "text/utf8_cp1251.h"

namespace norvik {
class Session;
}

namespace norvik::batch {

// The number of workers for a jobs setting: jobs itself when above 0, else the number of
// cores (at least 1); never more than items, the pieces of work there are.
int JobCount(int jobs, int64_t items = INT64_MAX);

class WorkerPool {
 public:
  // Up to workers sessions like main, each connected; the first is made here. Throws
  // fb::Error when it cannot connect. A later worker that cannot connect is not made: the
  // work goes on with those there are.
  WorkerPool(Session& main, int workers);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The workers made so far.
  int Size() const { return int(threads_.size()); }

  // Queues f(worker session); its result or failure comes through the future.
  template <class F>
  auto Submit(F&& f) -> std::future<std::invoke_result_t<F&, Session&>> {
    using R = std::invoke_result_t<F&, Session&>;
    auto task = std::make_shared<std::packaged_task<R(Session&)>>(std::forward<F>(f));
    std::future<R> result = task->get_future();
    Enqueue([task](Session& s) { (*task)(s); });
    return result;
  }

 private:
  struct Worker;
  void Enqueue(std::function<void(Session&)> job);
  void AddWorker();
  void Loop(Session& s);

  Session& main_;
  int max_workers_;
  int idle_ = 0;                // workers waiting for work
  bool grow_failed_ = false;    // a worker could not connect: no more are tried

  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<std::thread> threads_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void(Session&)>> queue_;
  bool closing_ = false;
};

// A pool of up to workers sessions like main, or none when not even the first can be made
// (main's account was typed at the password prompt, which is never kept, or the server
// takes no more connections): the run then does its record work on its own session.
std::unique_ptr<WorkerPool> WorkersIfAny(Session& main, int workers);

// The records of a table read ahead of the run's cursor and worked on by a pool, their
// results taken back in table order. A second, read-only handle of the table walks ahead
// of the run's own cursor (up to window records); for each record read(ahead) runs on the
// calling thread and returns the work for the record, which a worker does.
//
// Take gives the result of the run's current record: both handles walk the same records
// in the same order, which Take checks by record number. The run writes a record only
// after its text was read ahead, so a run writing its source field reads every source
// text as it was.
template <class Out>
class RecordsAhead {
 public:
  using Work = std::function<Out(Session&)>;
  using Read = std::function<Work(dbf::Table& ahead)>;

  // main: the run's table, open and locked by the run. The read-ahead handle takes no lock
  // of its own: it reads the file the run's handle holds, in this process.
  RecordsAhead(WorkerPool& pool, const dbf::Table& main, std::size_t window)
      : pool_(pool), window_(window) {
    dbf::OpenOptions o;
    o.read_only = true;
    o.code_page = main.TextCodePage();
    o.lock = false;
    ahead_.Open(main.Path(), o);
  }
  // The read-ahead handle, for resolving its fields before the first Take.
  dbf::Table& Ahead() { return ahead_; }
  void SetRead(Read read) { read_ = std::move(read); }

  // The result for the record under main's cursor; rethrows the failure of its read or
  // of its work. Throws dbf::Error when the two handles no longer walk the same records.
  Out Take(dbf::Table& main) {
    TopUp();
    if (queue_.empty() || queue_.front().first != main.RecNo())
      throw dbf::Error("table " + Utf8ToCp1251Lossy(main.Path()) +
                       " changed while the run read it ahead");
    std::future<Out> f = std::move(queue_.front().second);
    queue_.pop_front();
    TopUp();
    return f.get();
  }

 private:
  void TopUp() {
    while (queue_.size() < window_ && !ahead_.Eof()) {
      const int64_t recno = ahead_.RecNo();
      std::future<Out> f;
      try {
        f = pool_.Submit(read_(ahead_));
      } catch (...) {
        std::promise<Out> failed;
        failed.set_exception(std::current_exception());
        f = failed.get_future();
      }
      queue_.emplace_back(recno, std::move(f));
      ahead_.Next();
    }
  }

  WorkerPool& pool_;
  std::size_t window_;
  dbf::Table ahead_;
  Read read_;
  std::deque<std::pair<int64_t, std::future<Out>>> queue_;
};

}  // namespace norvik::batch
