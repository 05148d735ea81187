// The HTTP service (norvik-cli serve): the engines, the check, the restoration from codes
// and the object search behind a JSON API, served by a pool of workers.
//
//   POST /v1/correct  {"address", "engine", "codes"} or an array of up to 1,000 of them;
//                     the match engine by default, answering with its own JSON
//   POST /v1/check    {"address"} or an array of them
//   GET  /v1/objects  ?q=NAME[&region=R]: objects whose name begins with NAME;
//                     ?level=region|district|town|locality|street[&codes=R,D,T,P][&filter=T]:
//                     the pick list of a level below the codes
//   GET  /v1/address  ?codes=R,D,T,P,S[&house=H][&building=B][&flat=F]: the address of codes
//   GET  /v1/suggest  ?q=TEXT[&count=N][&region=R]: full addresses for what is being typed
//                     (match/suggest.h): {"suggestions": [{"code", "text", "level", "mark",
//                     "parts"}, ...]}; on an import-gar classifier the parts carry the
//                     address register's ids as /v1/correct's do (read on a worker)
//   GET  /            the web page (web_assets.h): the form with suggestions and correction
//   GET  /health      {"status": "ok", "workers", "busy"}; 503 without a worker
//   GET  /metrics     Prometheus text (metrics.h)
//
// Bodies and answers are UTF-8 JSON (the engines work on cp1251: converted here). A body
// that is not JSON, a value of the wrong type, an address over the engines' width or a
// batch over its limit: 400 {"error", "field", "reason"}; an unknown path 404, a known
// path with another method 405 with Allow; a body over max_body (as sent or decoded) 413; a request
// that runs out of its time limit 503; a database fault 500 (in a batch, that item alone carries
// "error"). Nothing a client sends becomes SQL text: every value reaches the classifier as a bound
// parameter.
#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "service/worker_pool.h"

namespace norvik::service {

struct ServiceOptions {
  std::string host = "127.0.0.1";  // loopback unless told otherwise
  int port = 8080;  // 0: any free port (Bind tells which)
  int workers = 0;  // 0: one a core
  SessionConfig session;
  std::chrono::milliseconds time_limit{30000};  // per request, waiting for a worker included
  std::size_t max_body = 1 << 20;
  // Keep-alive connections are closed after this many requests or this long idle (at once
  // when another connection waits for a thread).
  int keep_alive_requests = 1000;
  std::chrono::milliseconds keep_alive{5000};
  // A request's headers and body must arrive within this time of its first byte.
  std::chrono::milliseconds request_read{10000};
  // Connections open at once from one client address; the next one is answered 503.
  // Loopback clients (a local proxy speaks for many) only when limit_loopback.
  int max_client_connections = 128;
  bool limit_loopback = false;
  // Connections served at once (0: 256, or more with many workers).
  int http_threads = 0;
};

// "HOST:PORT" ("127.0.0.1:8080", "[::1]:8080", "0.0.0.0:80"). Throws std::invalid_argument.
void ParseListen(std::string_view text, std::string& host, int& port);

class Service {
 public:
  // Connects once to check the database (throws what the connection throws), then starts
  // the workers.
  explicit Service(ServiceOptions options);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Binds the listening socket; returns its port. Throws std::runtime_error.
  int Bind();
  // Serves until Stop, then lets the requests in flight finish and ends the workers
  // (waiting at most drain_wait for a stuck one). Returns false when one did not end.
  bool Serve(std::chrono::milliseconds drain_wait = std::chrono::seconds(60));
  // Stops accepting connections; the requests in flight are still answered. Any thread.
  void Stop();
  int Workers() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace norvik::service
