// The workers, their queue and their connections.
#include "jobs/session_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "classifier/fb/lock_folder.h"
#include "text/utf8_cp1251.h"

namespace norvik::jobs {

int JobCount(int jobs, int64_t items) {
  if (jobs <= 0) {
    const unsigned cores = std::thread::hardware_concurrency();
    jobs = cores > 0 ? int(cores) : 1;
  }
  return int(std::max<int64_t>(1, std::min<int64_t>(jobs, items)));
}

SessionSource SessionSource::Like(Session& main) {
  SessionSource s;
  s.ini_path = main.IniPath();
  s.settings = main.settings;
  s.preset = main.preset;
  s.file = main.file;
  s.trace_to_memo = main.FTraceToMemo;
  s.log_enabled = main.Log().FLogEnabled;
  s.main = &main;
  return s;
}

SessionSource SessionSource::FromFile(std::string ini_path, std::string db) {
  SessionSource s;
  s.ini_path = std::move(ini_path);
  s.db = std::move(db);
  s.confirm = false;
  return s;
}

namespace {

// A session that writes the settings file back does so when it ends; workers end one at a
// time, so that no two of this process write it at once. (guarded: the file)
std::mutex g_session_end;

}  // namespace

Worker::Worker(const SessionSource& source) {
  op_.message = source.message;
  op_.confirm = source.confirm;
  session_ = std::make_unique<Session>(op_, source.ini_path);
  Session& s = *session_;
  if (source.settings) {
    s.settings = *source.settings;
    if (source.preset) s.preset = *source.preset;
    if (source.file) s.file = *source.file;
    s.FTraceToMemo = source.trace_to_memo;
    s.FStop = false;
    s.Log().FLogEnabled = source.log_enabled;
    s.WriteSettingsAtEnd(false);  // the main session's file: it writes it back
  } else {
    if (!source.db.empty()) s.UseDatabaseForThisSession(source.db);
    writes_settings_ = true;
  }
}

Worker::~Worker() {
  try {
    if (session_->Connected()) session_->CloseQueries();
    session_->Disconnect();
  } catch (...) {}
  if (!writes_settings_) return;
  std::lock_guard lk(g_session_end);
  session_.reset();
}

namespace {

struct Task {
  SessionPool::Job job;
  SessionPool::Clock::time_point deadline = SessionPool::Clock::time_point::max();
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

struct SessionPool::Shared {
  SessionSource source;
  PoolOptions options;
  mutable std::mutex m;
  // Everything below is guarded by m.
  std::condition_variable ended;  // a worker ended
  std::condition_variable ready;  // a worker has connected, or could not
  std::deque<std::shared_ptr<Task>> queue;  // work no worker was free for
  // Idle workers, the one idle for the shortest time last: it takes the next job, so under
  // a light load the same few workers serve, with their classifier pages in their caches.
  std::vector<Slot*> idle;
  bool closing = false;
  bool grow_failed = false;  // a worker could not connect: no more are made by growth
  int live = 0;  // threads not yet ended
  int serving = 0;  // of them, not retired nor failed
  int connecting = 0;  // of them, not yet connected
  int busy = 0;
  long replaced = 0, failed = 0;
  std::exception_ptr first_failure;
};

namespace {

using Shared = SessionPool::Shared;

void WorkerLoop(std::shared_ptr<Shared> sh, std::unique_ptr<Worker> worker);

// Counts a worker about to be made; sh.m is held.
void Reserve(Shared& sh) {
  ++sh.live;
  ++sh.serving;
  ++sh.connecting;
}

// A worker reserved that ended before it served; sh.m is held.
void CountFailed(Shared& sh, std::exception_ptr why) {
  --sh.live;
  --sh.serving;
  --sh.connecting;
  ++sh.failed;
  sh.grow_failed = true;
  if (!sh.first_failure) sh.first_failure = why;
  sh.ready.notify_all();
  sh.ended.notify_all();
}

// Makes the worker reserved and starts its thread; sh.m is not held.
void StartWorker(const std::shared_ptr<Shared>& sh) {
  std::unique_ptr<Worker> worker;
  try {
    worker = std::make_unique<Worker>(sh->source);
  } catch (...) {
    std::lock_guard lk(sh->m);
    CountFailed(*sh, std::current_exception());
    return;
  }
  std::thread([sh, w = std::move(worker)]() mutable { WorkerLoop(sh, std::move(w)); }).detach();
}

// The next job for slot: the one handed to it, else the oldest queued; waits idle for one.
// nullptr once closing with nothing left. sh.m is held (through lk).
std::shared_ptr<Task> NextTask(Shared& sh, Slot& slot, std::unique_lock<std::mutex>& lk) {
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

void WorkerLoop(std::shared_ptr<Shared> sh, std::unique_ptr<Worker> worker) {
  auto retired = std::make_shared<std::atomic<bool>>(false);
  if (sh->options.connect) {
    try {
      worker->S().ConnectDatabase();
    } catch (const std::exception& e) {
      if (sh->source.message)
        sh->source.message(std::string("обработчик не смог подключиться к базе данных: ") +
                           e.what());
      std::exception_ptr why = std::current_exception();
      worker.reset();
      std::lock_guard lk(sh->m);
      CountFailed(*sh, why);
      return;
    }
  }
  Slot slot;
  std::unique_lock lk(sh->m);
  --sh->connecting;
  sh->ready.notify_all();
  while (std::shared_ptr<Task> task = NextTask(*sh, slot, lk)) {
    if (task->state != Task::kQueued) continue;  // its caller stopped waiting
    if (SessionPool::Clock::now() >= task->deadline) {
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
    } catch (...) { task->error = std::current_exception(); }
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

// Hands task to an idle worker or queues it; sh.m is held. True when a worker should be
// made for it (reserved here).
bool Place(Shared& sh, const std::shared_ptr<Task>& task) {
  if (!sh.idle.empty()) {
    Slot* slot = sh.idle.back();
    sh.idle.pop_back();
    slot->assigned = task;
    slot->wake.notify_one();
    return false;
  }
  sh.queue.push_back(task);
  const bool grow = sh.options.grow && !sh.grow_failed && !sh.closing &&
                    sh.serving<sh.options.workers&& int(sh.queue.size())> sh.connecting;
  if (grow) Reserve(sh);
  return grow;
}

}  // namespace

SessionPool::SessionPool(SessionSource source, PoolOptions options, bool throw_if_none)
    : shared_(std::make_shared<Shared>()) {
  options.workers = std::max(options.workers, 1);
  options.start = std::clamp(options.start, 1, options.workers);
  shared_->source = std::move(source);
  shared_->options = options;
  // The engine's process-wide set-up, before any worker connects: the first worker's
  // database chooses the lock folder here, on this thread.
  std::unique_ptr<Worker> first;
  try {
    first = std::make_unique<Worker>(shared_->source);
  } catch (...) {
    if (throw_if_none) throw;
    shared_->failed = 1;
    return;
  }
  if (options.connect) fb::PrepareEngine(Cp1251ToUtf8(first->S().settings.DBName), false);
  {
    std::lock_guard lk(shared_->m);
    for (int i = 0; i < options.start; ++i) Reserve(*shared_);
  }
  std::thread([sh = shared_, w = std::move(first)]() mutable {
    WorkerLoop(sh, std::move(w));
  }).detach();
  for (int i = 1; i < options.start; ++i) StartWorker(shared_);
  std::unique_lock lk(shared_->m);
  shared_->ready.wait(lk, [&] { return shared_->connecting == 0; });
  if (throw_if_none && shared_->serving == 0 && shared_->first_failure) {
    std::exception_ptr why = shared_->first_failure;
    lk.unlock();
    std::rethrow_exception(why);
  }
}

SessionPool::SessionPool(Session& main, int workers)
    : SessionPool(SessionSource::Like(main), PoolOptions{.workers = workers}) {}

SessionPool::~SessionPool() {
  Shared& sh = *shared_;
  std::unique_lock lk(sh.m);
  sh.closing = true;
  for (const std::shared_ptr<Task>& task : sh.queue) {
    task->state = Task::kDropped;
    task->changed.notify_all();
  }
  std::deque<std::shared_ptr<Task>> dropped;
  dropped.swap(sh.queue);
  for (Slot* slot : sh.idle) slot->wake.notify_one();
  sh.ended.wait(lk, [&] { return sh.live == 0; });
  lk.unlock();
  dropped.clear();  // Submit's futures: a broken promise
}

void SessionPool::Enqueue(Job job) {
  auto task = std::make_shared<Task>();
  task->job = std::move(job);
  bool grow = false;
  {
    std::lock_guard lk(shared_->m);
    if (shared_->closing) return;  // dropped: its future reports a broken promise
    grow = Place(*shared_, task);
  }
  if (!grow) return;
  StartWorker(shared_);
  // The operator's input gets through between the workers made, as it does between
  // records (a window stays responsive while the pool grows; a stop is kept).
  if (Session* main = shared_->source.main)
    if (main->Op().ProcessPendingInput()) main->FStop = true;
}

SessionPool::Outcome SessionPool::Run(Job job, Clock::time_point deadline) {
  auto task = std::make_shared<Task>();
  task->job = std::move(job);
  task->deadline = deadline;
  Shared& sh = *shared_;
  std::unique_lock lk(sh.m);
  if (sh.closing) return Outcome::kClosed;
  if (Place(sh, task)) {
    lk.unlock();
    StartWorker(shared_);
    lk.lock();
  }
  task->changed.wait_until(lk, deadline, [&] {
    return task->state == Task::kFinished || task->state == Task::kDropped;
  });
  switch (task->state) {
    case Task::kFinished:
      if (task->error) std::rethrow_exception(task->error);
      return Outcome::kDone;
    case Task::kDropped:
      return sh.closing && Clock::now() < deadline ? Outcome::kClosed : Outcome::kTimedOut;
    case Task::kQueued:  // still queued, or handed to a worker not yet awake
      task->state = Task::kDropped;
      std::erase(sh.queue, task);
      return Outcome::kTimedOut;
    case Task::kRunning: break;
  }
  task->abandoned = true;
  // A statement the job is waiting on is stopped now, so the old worker ends soon and
  // gives back its thread and attachment. (Its thread cannot end while sh.m is held.)
  if (task->worker->S().Connected()) task->worker->S().Cls().Connection().Cancel();
  *task->worker_retired = true;
  --sh.serving;
  ++sh.replaced;
  if (sh.closing) return Outcome::kTimedOut;
  Reserve(sh);
  lk.unlock();
  StartWorker(shared_);
  return Outcome::kTimedOut;
}

bool SessionPool::Drain(Clock::duration wait) {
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

int SessionPool::Size() const { return Workers(); }

int SessionPool::Workers() const {
  std::lock_guard lk(shared_->m);
  return shared_->serving;
}

int SessionPool::Threads() const {
  std::lock_guard lk(shared_->m);
  return shared_->live;
}

int SessionPool::Busy() const {
  std::lock_guard lk(shared_->m);
  return shared_->busy;
}

long SessionPool::Replaced() const {
  std::lock_guard lk(shared_->m);
  return shared_->replaced;
}

long SessionPool::Failed() const {
  std::lock_guard lk(shared_->m);
  return shared_->failed;
}

std::unique_ptr<SessionPool> WorkersIfAny(Session& main, int workers) {
  try {
    return std::make_unique<SessionPool>(main, workers);
  } catch (const std::exception&) { return nullptr; }
}

}  // namespace norvik::jobs
