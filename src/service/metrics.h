// The service's counters and latencies, written in the Prometheus text format for
// GET /metrics:
//   norvik_requests_total{route,status}      requests answered
//   norvik_request_errors_total{route}       of them, answered with a status of 400 or above
//   norvik_request_duration_seconds{route}   a summary: quantiles 0.5, 0.9, 0.99 over the
//                                            route's last 4096 requests, _sum and _count
//   norvik_addresses_total{route}            addresses corrected or checked
//   norvik_request_timeouts_total            requests that ran out of time
// Routes are the service's own paths; any other path counts as "other". Thread-safe.
#pragma once
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvik::service {

class Metrics {
 public:
  // The route label of a request path.
  static std::string_view RouteOf(std::string_view path);
  // One request answered; seconds < 0: its duration is unknown (not counted in the summary).
  void Request(std::string_view path, int status, double seconds);
  void Addresses(std::string_view path, std::size_t n);
  void Timeout();
  // The text of GET /metrics; gauges (name, help, value) are appended as they are.
  std::string Text(
      const std::vector<std::pair<std::string, std::pair<std::string, double>>>& gauges) const;

 private:
  struct Route {
    std::map<int, long> by_status;
    long errors = 0;
    std::vector<double> window;  // the last kWindow durations, a ring
    std::size_t next = 0;
    double sum = 0;
    long count = 0;
    long addresses = 0;
  };
  static constexpr std::size_t kWindow = 4096;
  mutable std::mutex m_;
  std::map<std::string, Route, std::less<>> routes_;
  long timeouts_ = 0;
};

}  // namespace norvik::service
