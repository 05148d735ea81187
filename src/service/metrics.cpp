// Counters, latency windows and their Prometheus text.
#include "service/metrics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace norvik::service {

namespace {

// A request path counts under its own label only on an exact match. Everything else shares
// "other", so a client asking for random paths cannot add map entries or metric series without
// bound: "/health/" and "/web/app.js" are both "other".
constexpr std::array<std::string_view, 8> kRoutes = {
    "/v1/correct", "/v1/check", "/v1/objects", "/v1/address",
    "/v1/suggest", "/health",   "/metrics",    "/"};

// Six significant digits, so 0.0123456789 gives "0.0123457"; the longest results, such as
// "-1.23457e-308", fit the buffer easily.
std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

}  // namespace

std::string_view Metrics::RouteOf(std::string_view path) {
  for (std::string_view r : kRoutes)
    if (path == r) return r;
  return "other";
}

void Metrics::Request(std::string_view path, int status, double seconds) {
  std::lock_guard lk(m_);
  auto it = routes_.find(RouteOf(path));
  // The map's std::less<> lets find take the string_view as it is; a std::string key is built only
  // for a route's first request.
  if (it == routes_.end()) it = routes_.emplace(std::string(RouteOf(path)), Route{}).first;
  Route& r = it->second;
  ++r.by_status[status];
  if (status >= 400) ++r.errors;
  // The status and error counts above include this request, so their total can exceed the
  // summary's _count.
  if (seconds < 0) return;
  if (r.window.size() < kWindow)
    r.window.push_back(seconds);
  else
    r.window[r.next] = seconds;
  // While the window grows, next keeps step with its size; the 4096th duration brings it back to
  // 0. From then on it points at the oldest entry, so the 4097th duration replaces the first.
  r.next = (r.next + 1) % kWindow;
  r.sum += seconds;
  ++r.count;
}

void Metrics::Addresses(std::string_view path, std::size_t n) {
  std::lock_guard lk(m_);
  auto it = routes_.find(RouteOf(path));
  if (it == routes_.end()) it = routes_.emplace(std::string(RouteOf(path)), Route{}).first;
  it->second.addresses += static_cast<long>(n);
}

void Metrics::Timeout() {
  std::lock_guard lk(m_);
  ++timeouts_;
}

std::string Metrics::Text(
    const std::vector<std::pair<std::string, std::pair<std::string, double>>>& gauges) const {
  // Held until the whole text is built, so the figures belong to one moment; Request, Addresses
  // and Timeout wait meanwhile.
  std::lock_guard lk(m_);
  std::string t;
  auto label = [](const std::string& route) { return "route=\"" + route + "\""; };
  t += "# HELP norvik_requests_total HTTP requests answered, by route and status.\n"
       "# TYPE norvik_requests_total counter\n";
  for (const auto& [route, r] : routes_)
    for (const auto& [status, n] : r.by_status)
      t += "norvik_requests_total{" + label(route) + ",status=\"" + std::to_string(status) +
           "\"} " + std::to_string(n) + "\n";
  t += "# HELP norvik_request_errors_total Requests answered with a status of 400 or above.\n"
       "# TYPE norvik_request_errors_total counter\n";
  for (const auto& [route, r] : routes_)
    t += "norvik_request_errors_total{" + label(route) + "} " + std::to_string(r.errors) + "\n";
  t += "# HELP norvik_request_duration_seconds Time from the request read to the answer "
       "ready; quantiles over the route's last 4096 requests.\n"
       "# TYPE norvik_request_duration_seconds summary\n";
  for (const auto& [route, r] : routes_) {
    // Without a duration the window is empty, and size() - 1 below would wrap around.
    if (r.count == 0) continue;
    // Sorting a copy keeps the ring's order, which next relies on.
    std::vector<double> sorted = r.window;
    std::sort(sorted.begin(), sorted.end());
    for (double q : {0.5, 0.9, 0.99}) {
      // Nearest rank, counted from 0: with 5 durations, q = 0.5 gives ceil(2.5) - 1 = 2, the
      // median, and q = 0.99 gives ceil(4.95) - 1 = 4, the longest.
      const auto at = static_cast<std::size_t>(std::ceil(q * sorted.size())) - 1;
      t += "norvik_request_duration_seconds{" + label(route) + ",quantile=\"" + Number(q) + "\"} " +
           Number(sorted[std::min(at, sorted.size() - 1)]) + "\n";
    }
    // Sum and count cover every timed request since the start, not just the window, so rates can
    // be taken from them.
    t += "norvik_request_duration_seconds_sum{" + label(route) + "} " + Number(r.sum) + "\n";
    t += "norvik_request_duration_seconds_count{" + label(route) + "} " + std::to_string(r.count) +
         "\n";
  }
  t += "# HELP norvik_addresses_total Addresses corrected or checked.\n"
       "# TYPE norvik_addresses_total counter\n";
  for (const auto& [route, r] : routes_)
    if (r.addresses > 0)
      t += "norvik_addresses_total{" + label(route) + "} " + std::to_string(r.addresses) + "\n";
  t += "# HELP norvik_request_timeouts_total Requests that ran out of their time limit.\n"
       "# TYPE norvik_request_timeouts_total counter\n"
       "norvik_request_timeouts_total " +
       std::to_string(timeouts_) + "\n";
  for (const auto& [name, g] : gauges)
    t += "# HELP " + name + " " + g.first + "\n# TYPE " + name + " gauge\n" + name + " " +
         Number(g.second) + "\n";
  return t;
}

}  // namespace norvik::service
