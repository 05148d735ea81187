// The handlers of the API's paths (service.h lists them): each reads its request, hands the
// classifier work to the worker pool under the request's time limit, and writes the
// answer.
#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <httplib.h>

#include "match/match_index.h"
#include "match/suggest.h"
#include "service/metrics.h"
#include "service/worker_pool.h"

namespace norvik::service {

struct Endpoints {
  WorkerPool& pool;
  Metrics& metrics;
  std::chrono::milliseconds time_limit;
  // The match engine's index of the classifier, read once and shared by every worker.
  std::shared_ptr<const match::MatchIndex> index;
  // Suggestions over that index, its table built once.
  std::shared_ptr<const match::Suggester> suggester;
  // The most bytes of a body, after decoding.
  std::size_t max_body = 1 << 20;
  // The classifier has the address register's ids (imported by import-gar): suggestions
  // then read them on a worker.
  bool register_ids = false;
  // The paths that take a body (POST), read and decoded under max_body by their handlers.
  static inline const std::vector<std::string> kBodyPaths = {"/v1/correct", "/v1/check"};
  // Registers every path on server; a known path asked with another method gets 405.
  void AddTo(httplib::Server& server);
};

// Sets a JSON error answer: {"error": "<field>: <reason>", "field", "reason"}; field may
// be empty (then only "error").
void SetError(httplib::Response& res, int status, const std::string& field,
              const std::string& reason);

}  // namespace norvik::service
