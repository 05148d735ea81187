// Load on a running norvik-cli serve: CLIENTS threads, each on its own keep-alive
// connection, send POST /v1/correct with one address at a time (taken in turn from a file,
// each client starting at its own place) for SECONDS seconds, then one line is printed:
//   clients N: R requests/s, latency p50 A ms, p90 B ms, p99 C ms, max D ms; E errors
// followed by a line for each kind of error (a status, or what failed on the connection).
// With BATCH above 1 each request carries BATCH addresses (R is then requests, and the
// addresses per second are printed too).
//
// PORT may be a comma-separated list (several instances): client t talks to the t-th port
// in turn, as a round-robin balancer would spread them.
//
// ENGINE "suggest" sends GET /v1/suggest?q=...&count=10 instead, q being each address cut
// after 60% of its letters (the middle of a word, as while typing).
//
//   bench_service_load PORT[,PORT...] ADDRESSES.txt CLIENTS SECONDS [ENGINE] [BATCH]
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: %s PORT[,PORT...] ADDRESSES.txt CLIENTS SECONDS [ENGINE] [BATCH]\n",
                 argv[0]);
    return 2;
  }
  std::vector<int> ports;
  for (std::string list = argv[1]; !list.empty();) {
    const std::size_t comma = list.find(',');
    ports.push_back(std::atoi(list.substr(0, comma).c_str()));
    list = comma == std::string::npos ? "" : list.substr(comma + 1);
  }
  const int clients = std::atoi(argv[3]);
  const double seconds = std::atof(argv[4]);
  const std::string engine = argc > 5 ? argv[5] : "";
  const int batch = argc > 6 ? std::max(1, std::atoi(argv[6])) : 1;
  std::vector<std::string> bodies;  // one request body per address (or per batch)
  const bool suggest = engine == "suggest";
  if (suggest) {
    // Each address typed up to 60% of its characters (UTF-8: cut at a character's start).
    std::ifstream in(argv[2]);
    for (std::string line; std::getline(in, line);) {
      if (line.empty()) continue;
      std::size_t cut = line.size() * 6 / 10;
      while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
      std::string q = "/v1/suggest?count=10&q=";
      for (unsigned char c : line.substr(0, cut)) {
        static const char* hex = "0123456789ABCDEF";
        if (std::isalnum(c) && c < 0x80)
          q += static_cast<char>(c);
        else
          q += std::string("%") + hex[c >> 4] + hex[c & 15];
      }
      bodies.push_back(q);
    }
    if (bodies.empty()) {
      std::fprintf(stderr, "no addresses in %s\n", argv[2]);
      return 2;
    }
  } else {
    std::ifstream in(argv[2]);
    std::vector<nlohmann::json> items;
    for (std::string line; std::getline(in, line);) {
      if (line.empty()) continue;
      nlohmann::json item = {{"address", line}};
      if (!engine.empty()) item["engine"] = engine;
      items.push_back(std::move(item));
    }
    if (items.empty()) {
      std::fprintf(stderr, "no addresses in %s\n", argv[2]);
      return 2;
    }
    if (batch == 1)
      for (const auto& item : items) bodies.push_back(item.dump());
    else
      for (std::size_t i = 0; i + batch <= items.size(); i += batch)
        bodies.push_back(nlohmann::json(std::vector<nlohmann::json>(items.begin() + i,
                                                                    items.begin() + i + batch))
                             .dump());
  }
  std::atomic<long> errors{0};
  std::mutex m;
  std::map<std::string, long> error_kinds;  // "status 503", "Connection", ...
  std::vector<double> latencies;  // milliseconds
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  std::vector<std::thread> threads;
  for (int t = 0; t < clients; ++t)
    threads.emplace_back([&, t] {
      httplib::Client client("127.0.0.1", ports[t % ports.size()]);
      client.set_keep_alive(true);
      client.set_url_encode(false);
      client.set_tcp_nodelay(true);
      client.set_read_timeout(120, 0);
      std::vector<double> mine;
      std::size_t next = (bodies.size() / std::max(clients, 1)) * t;
      while (std::chrono::steady_clock::now() < end) {
        const std::string& body = bodies[next++ % bodies.size()];
        const auto t0 = std::chrono::steady_clock::now();
        auto r = suggest ? client.Get(body) : client.Post("/v1/correct", body, "application/json");
        const auto t1 = std::chrono::steady_clock::now();
        if (!r || r->status != 200) {
          ++errors;
          std::lock_guard lk(m);
          ++error_kinds[r ? "status " + std::to_string(r->status) : httplib::to_string(r.error())];
        }
        mine.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      }
      std::lock_guard lk(m);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
    });
  for (auto& th : threads) th.join();
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::sort(latencies.begin(), latencies.end());
  auto q = [&](double p) {
    if (latencies.empty()) return 0.0;
    return latencies[std::min(latencies.size() - 1, std::size_t(p * latencies.size()))];
  };
  std::printf("clients %d: %.0f requests/s", clients, latencies.size() / elapsed);
  if (batch > 1) std::printf(" (%.0f addresses/s)", latencies.size() * batch / elapsed);
  std::printf(", latency p50 %.2f ms, p90 %.2f ms, p99 %.2f ms, max %.2f ms; %ld errors\n", q(0.5),
              q(0.9), q(0.99), latencies.empty() ? 0.0 : latencies.back(), errors.load());
  for (const auto& [kind, n] : error_kinds) std::printf("  %ld x %s\n", n, kind.c_str());
  return errors > 0 ? 1 : 0;
}
