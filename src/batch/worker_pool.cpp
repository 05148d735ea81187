#include "batch/worker_pool.h"

#include <algorithm>
#include <exception>

#include "session/operator.h"
#include "session/session.h"

namespace norvik::batch {

int JobCount(int jobs, int64_t items) {
  if (jobs <= 0) {
    const unsigned cores = std::thread::hardware_concurrency();
    jobs = cores > 0 ? int(cores) : 1;
  }
  return int(std::max<int64_t>(1, std::min<int64_t>(jobs, items)));
}

struct WorkerPool::Worker {
  SilentOperator op;
  Session session;
  Worker(const Session& main) : session(op, main.IniPath()) {
    session.settings = main.settings;
    session.preset = main.preset;
    session.file = main.file;
    session.FTraceToMemo = main.FTraceToMemo;
    session.FStop = false;
    session.WriteSettingsAtEnd(false);  // the main session's file: it writes it back
  }
};

WorkerPool::WorkerPool(Session& main, int workers) : main_(main), max_workers_(workers) {
  AddWorker();
}

void WorkerPool::AddWorker() {
  auto w = std::make_unique<Worker>(main_);
  w->session.Log().FLogEnabled = main_.Log().FLogEnabled;
  w->session.ConnectDatabase();
  Session* s = &w->session;
  workers_.push_back(std::move(w));
  {
    std::lock_guard<std::mutex> lock(mu_);
    ++idle_;  // counted idle from now on: it takes work as soon as it runs
  }
  threads_.emplace_back([this, s] { Loop(*s); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    closing_ = true;
    queue_.clear();
  }
  cv_.notify_all();
  for (std::thread& t : threads_) t.join();
  for (auto& w : workers_) {
    try {
      w->session.CloseQueries();
      w->session.Disconnect();
    } catch (...) {
    }
  }
}

std::unique_ptr<WorkerPool> WorkersIfAny(Session& main, int workers) {
  try {
    return std::make_unique<WorkerPool>(main, workers);
  } catch (const std::exception&) {
    return nullptr;
  }
}

void WorkerPool::Enqueue(std::function<void(Session&)> job) {
  bool grow = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    queue_.push_back(std::move(job));
    grow = idle_ < int(queue_.size()) && int(threads_.size()) < max_workers_ && !grow_failed_;
  }
  cv_.notify_one();
  if (!grow) return;
  try {
    AddWorker();
  } catch (...) {
    grow_failed_ = true;  // the workers there are go on
  }
  // A connection takes a while: the operator's input gets through between them as it does
  // between records (a window stays responsive while the pool grows; a stop is kept).
  if (main_.Op().ProcessPendingInput()) main_.FStop = true;
}

void WorkerPool::Loop(Session& s) {
  for (bool first = true;; first = false) {
    std::function<void(Session&)> job;
    {
      std::unique_lock<std::mutex> lock(mu_);
      if (!first) ++idle_;  // AddWorker counted it idle already
      cv_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      --idle_;
      if (closing_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job(s);  // a packaged task: its failure goes to its future
  }
}

}  // namespace norvik::batch
