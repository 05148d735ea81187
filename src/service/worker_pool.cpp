/*
 * Adapts the service's session settings to the jobs layer and fixes the pool's size for its
 * lifetime.
 */
#include "service/worker_pool.h"

#include <algorithm>
#include <cstdio>

#include "text/utf8_cp1251.h"

namespace norvik::service {

SessionConfig::operator jobs::SessionSource() const {
  jobs::SessionSource source = jobs::SessionSource::FromFile(ini_path, db);
  source.message = [](std::string_view text) {
    std::fprintf(stderr, "norvik-cli serve: %s\n", Cp1251ToUtf8(text).c_str());
  };
  return source;
}

// Workers and start are equal and grow is off; an n of 0 or less still gives one worker.
WorkerPool::WorkerPool(int n, const SessionConfig& config)
    : jobs::SessionPool(config, {.workers = std::max(n, 1), .start = std::max(n, 1), .grow = false},
                        false) {}

}  // namespace norvik::service
