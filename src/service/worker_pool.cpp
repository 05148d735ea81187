// The workers and their queue.
#include "service/worker_pool.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "text/utf8_cp1251.h"

namespace norvik::service {

void Worker::Op::Message(std::string_view text) {
  std::fprintf(stderr, "norvik-cli serve: %s\n", Cp1251ToUtf8(text).c_str());
}

Worker::Worker(const SessionConfig& config)
    : session_(std::make_unique<Session>(op_, config.ini_path)) {
  if (!config.db.empty()) session_->settings.DBName = config.db;
}

namespace {

struct Task {
  WorkerPool::Job job;
  WorkerPool::Clock::time_point deadline;
  enum State { kQueued, kRunning, kFinished, kDropped } state = kQueued;
  std::atomic<bool> abandoned{false};
  std::exception_ptr error;
  std::shared_ptr<std::atomic<bool>> worker_retired;  // the running worker's
  std::condition_variable changed;
};

}  // namespace

struct WorkerPool::Shared {
  SessionConfig config;
  mutable std::mutex m;
  std::condition_variable work;   // a job queued, or closing
  std::condition_variable ended;  // a worker ended
  std::deque<std::shared_ptr<Task>> queue;
  bool closing = false;
  int live = 0;     // threads not yet ended
  int serving = 0;  // of them, not retired
  int busy = 0;
  long replaced = 0, failed = 0;
};

namespace {

void WorkerLoop(std::shared_ptr<WorkerPool::Shared> sh);

// Starts one worker thread; sh->m is held.
void StartWorker(const std::shared_ptr<WorkerPool::Shared>& sh) {
  ++sh->live;
  ++sh->serving;
  std::thread([sh] { WorkerLoop(sh); }).detach();
}

void WorkerLoop(std::shared_ptr<WorkerPool::Shared> sh) {
  auto retired = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<Worker> worker;
  try {
    worker = std::make_unique<Worker>(sh->config);
    worker->S().ConnectDatabase();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "norvik-cli serve: a worker could not connect: %s\n",
                 Cp1251ToUtf8(e.what()).c_str());
    worker.reset();
    std::lock_guard lk(sh->m);
    --sh->live;
    --sh->serving;
    ++sh->failed;
    sh->ended.notify_all();
    return;
  }
  std::unique_lock lk(sh->m);
  for (;;) {
    sh->work.wait(lk, [&] { return !sh->queue.empty() || sh->closing; });
    if (sh->queue.empty()) break;  // closing, and everything handed in is done
    std::shared_ptr<Task> task = sh->queue.front();
    sh->queue.pop_front();
    if (WorkerPool::Clock::now() >= task->deadline) {
      task->state = Task::kDropped;
      task->changed.notify_all();
      continue;
    }
    task->state = Task::kRunning;
    task->worker_retired = retired;
    ++sh->busy;
    lk.unlock();
    try {
      task->job(*worker, task->abandoned);
    } catch (...) {
      task->error = std::current_exception();
    }
    lk.lock();
    --sh->busy;
    task->state = Task::kFinished;
    task->changed.notify_all();
    if (*retired) break;  // a fresh worker has taken this one's place
  }
  lk.unlock();
  worker.reset();  // detaches from the database
  lk.lock();
  --sh->live;
  if (!*retired) --sh->serving;
  sh->ended.notify_all();
}

}  // namespace

WorkerPool::WorkerPool(int n, SessionConfig config) : shared_(std::make_shared<Shared>()) {
  shared_->config = std::move(config);
  std::lock_guard lk(shared_->m);
  for (int i = 0; i < std::max(n, 1); ++i) StartWorker(shared_);
}

WorkerPool::~WorkerPool() { Drain(Clock::duration::max()); }

WorkerPool::Outcome WorkerPool::Run(Job job, Clock::time_point deadline) {
  auto task = std::make_shared<Task>();
  task->job = std::move(job);
  task->deadline = deadline;
  Shared& sh = *shared_;
  std::unique_lock lk(sh.m);
  if (sh.closing) return Outcome::kClosed;
  sh.queue.push_back(task);
  sh.work.notify_one();
  task->changed.wait_until(lk, deadline, [&] {
    return task->state == Task::kFinished || task->state == Task::kDropped;
  });
  switch (task->state) {
    case Task::kFinished:
      if (task->error) std::rethrow_exception(task->error);
      return Outcome::kDone;
    case Task::kDropped:
      return Outcome::kTimedOut;
    case Task::kQueued:
      std::erase(sh.queue, task);
      return Outcome::kTimedOut;
    case Task::kRunning:
      break;
  }
  task->abandoned = true;
  *task->worker_retired = true;
  --sh.serving;
  ++sh.replaced;
  if (!sh.closing) StartWorker(shared_);
  return Outcome::kTimedOut;
}

bool WorkerPool::Drain(Clock::duration wait) {
  Shared& sh = *shared_;
  std::unique_lock lk(sh.m);
  sh.closing = true;
  sh.work.notify_all();
  auto all_ended = [&] { return sh.live == 0; };
  if (wait == Clock::duration::max()) {
    sh.ended.wait(lk, all_ended);
    return true;
  }
  return sh.ended.wait_for(lk, wait, all_ended);
}

int WorkerPool::Workers() const {
  std::lock_guard lk(shared_->m);
  return shared_->serving;
}

int WorkerPool::Busy() const {
  std::lock_guard lk(shared_->m);
  return shared_->busy;
}

long WorkerPool::Replaced() const {
  std::lock_guard lk(shared_->m);
  return shared_->replaced;
}

long WorkerPool::Failed() const {
  std::lock_guard lk(shared_->m);
  return shared_->failed;
}

}  // namespace norvik::service
