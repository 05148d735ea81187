// The workers and their queue.
#include "service/worker_pool.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "text/utf8_cp1251.h"

namespace norvik::service {

void Worker::Op::Message(std::string_view text) {
  std::fprintf(stderr, "norvik-cli serve: %s\n", Cp1251ToUtf8(text).c_str());
}

namespace {

// A session writes the settings file back when it ends; the workers' sessions end one at
// a time, so that no two of this process write it at once.
std::mutex g_session_end;

}  // namespace

Worker::Worker(const SessionConfig& config)
    : session_(std::make_unique<Session>(op_, config.ini_path)) {
  if (!config.db.empty()) session_->UseDatabaseForThisSession(config.db);
}

Worker::~Worker() {
  std::lock_guard lk(g_session_end);
  session_.reset();
}

namespace {

struct Task {
  WorkerPool::Job job;
  WorkerPool::Clock::time_point deadline;
  enum State { kQueued, kRunning, kFinished, kDropped } state = kQueued;
  std::atomic<bool> abandoned{false};
  std::exception_ptr error;
  std::shared_ptr<std::atomic<bool>> worker_retired;  // the running worker's
  Worker* worker = nullptr;  // the running worker; alive while the state is kRunning
  std::condition_variable changed;
};

// A worker thread's place in the pool: the job handed to it while it waited.
struct Slot {
  std::condition_variable wake;
  std::shared_ptr<Task> assigned;
};

}  // namespace

struct WorkerPool::Shared {
  SessionConfig config;
  mutable std::mutex m;
  std::condition_variable ended;  // a worker ended
  std::condition_variable ready;  // a worker has its session, or could not make it
  int readied = 0;                // workers that got that far
  std::deque<std::shared_ptr<Task>> queue;  // jobs no worker was free for
  // Idle workers, the one idle for the shortest time last: it takes the next job, so under
  // a light load the same few workers serve, with their classifier pages in their caches.
  std::vector<Slot*> idle;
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

// The next job for slot: the one handed to it, else the oldest queued; waits idle for one.
// nullptr once closing with nothing left. sh->m is held (through lk).
std::shared_ptr<Task> NextTask(WorkerPool::Shared& sh, Slot& slot, std::unique_lock<std::mutex>& lk) {
  for (;;) {
    if (slot.assigned) return std::exchange(slot.assigned, nullptr);
    if (!sh.queue.empty()) {
      std::shared_ptr<Task> task = sh.queue.front();
      sh.queue.pop_front();
      return task;
    }
    if (sh.closing) return nullptr;
    sh.idle.push_back(&slot);
    slot.wake.wait(lk, [&] { return slot.assigned || sh.closing; });
    std::erase(sh.idle, &slot);
  }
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
    ++sh->readied;
    sh->ready.notify_all();
    sh->ended.notify_all();
    return;
  }
  Slot slot;
  std::unique_lock lk(sh->m);
  ++sh->readied;
  sh->ready.notify_all();
  while (std::shared_ptr<Task> task = NextTask(*sh, slot, lk)) {
    if (task->state != Task::kQueued) continue;  // its caller stopped waiting
    if (WorkerPool::Clock::now() >= task->deadline) {
      task->state = Task::kDropped;
      task->changed.notify_all();
      continue;
    }
    task->state = Task::kRunning;
    task->worker_retired = retired;
    task->worker = worker.get();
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
  std::unique_lock lk(shared_->m);
  const int workers = std::max(n, 1);
  for (int i = 0; i < workers; ++i) StartWorker(shared_);
  // Ready when every worker is: the first requests then wait for no connection.
  shared_->ready.wait(lk, [&] { return shared_->readied >= workers; });
}

WorkerPool::~WorkerPool() { Drain(Clock::duration::max()); }

WorkerPool::Outcome WorkerPool::Run(Job job, Clock::time_point deadline) {
  auto task = std::make_shared<Task>();
  task->job = std::move(job);
  task->deadline = deadline;
  Shared& sh = *shared_;
  std::unique_lock lk(sh.m);
  if (sh.closing) return Outcome::kClosed;
  if (!sh.idle.empty()) {
    Slot* slot = sh.idle.back();
    sh.idle.pop_back();
    slot->assigned = task;
    slot->wake.notify_one();
  } else {
    sh.queue.push_back(task);
  }
  task->changed.wait_until(lk, deadline, [&] {
    return task->state == Task::kFinished || task->state == Task::kDropped;
  });
  switch (task->state) {
    case Task::kFinished:
      if (task->error) std::rethrow_exception(task->error);
      return Outcome::kDone;
    case Task::kDropped:
      return Outcome::kTimedOut;
    case Task::kQueued:  // still queued, or handed to a worker not yet awake
      task->state = Task::kDropped;
      std::erase(sh.queue, task);
      return Outcome::kTimedOut;
    case Task::kRunning:
      break;
  }
  task->abandoned = true;
  // A statement the job is waiting on is stopped now, so the old worker ends soon and
  // gives back its thread and attachment. (Its thread cannot end while sh.m is held.)
  task->worker->S().Cls().Connection().Cancel();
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
  for (Slot* slot : sh.idle) slot->wake.notify_one();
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

int WorkerPool::Threads() const {
  std::lock_guard lk(shared_->m);
  return shared_->live;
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
