// The service's workers: the jobs layer's pool of sessions (jobs/session_pool.h), all
// made and connected when the service starts, never grown, each worker replaced when its
// job runs past the time limit (SessionPool::Run).
#pragma once
#include <string>

#include "jobs/session_pool.h"

namespace norvik::service {

// How a worker makes its session: the settings file and the database to use. Its
// operator answers no to every question and writes messages to standard error.
struct SessionConfig {
  std::string ini_path;  // empty: zuviduv.ini beside the executable
  std::string db;  // cp1251; empty: DBName of the settings file
  operator jobs::SessionSource() const;
};

using jobs::Worker;

class WorkerPool : public jobs::SessionPool {
 public:
  // Starts n workers (at least 1); each connects in its own thread. Returns once every one
  // has connected or failed to (Workers() tells how many serve).
  WorkerPool(int n, const SessionConfig& config);
};

}  // namespace norvik::service
