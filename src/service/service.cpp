// The server: limits, error answers, timing, start and drain.
#include "service/service.h"

#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <thread>

#include <httplib.h>

#include "classifier/gar/gar_lookup.h"
#include "match/match_index.h"
#include "service/endpoints.h"
#include "service/http_front.h"
#include "service/metrics.h"

namespace norvik::service {

namespace {

// When the request in hand on this connection thread was routed.
thread_local std::chrono::steady_clock::time_point t_request_start{};

const char* StatusReason(int status) {
  switch (status) {
    case 400: return "bad request";
    case 404: return "no such path";
    case 405: return "method not allowed";
    case 414: return "request line too long";
    default: return "request failed";
  }
}

}  // namespace

void ParseListen(std::string_view text, std::string& host, int& port) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0)
    throw std::invalid_argument("--listen takes HOST:PORT, not \"" + std::string(text) + "\"");
  std::string_view h = text.substr(0, colon), p = text.substr(colon + 1);
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  int v = -1;
  auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), v);
  if (p.empty() || ec != std::errc() || end != p.data() + p.size() || v < 0 || v > 65535)
    throw std::invalid_argument("--listen: \"" + std::string(p) + "\" is not a port 0 .. 65535");
  host = std::string(h);
  port = v;
}

struct Service::Impl {
  ServiceOptions options;
  Metrics metrics;
  std::unique_ptr<WorkerPool> pool;
  std::unique_ptr<Endpoints> endpoints;
  std::unique_ptr<GuardedServer> server;
  int port = -1;
  int listen_socket = -1;
};

Service::Service(ServiceOptions options) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.options = std::move(options);
  if (m.options.workers <= 0)
    m.options.workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::shared_ptr<const match::MatchIndex> index;
  bool register_ids = false;
  {
    // A database that cannot be reached stops the start here, with its own message. The
    // match engine's index is read once (from its cache beside the database when current)
    // and shared by every worker.
    Worker probe(m.options.session);
    probe.S().ConnectDatabase();
    index = match::OpenMatchIndex(probe.S().Cls().Connection());
    register_ids = classifier::GarLookup(probe.S().Cls().Connection()).Available();
  }
  m.pool = std::make_unique<WorkerPool>(m.options.workers, m.options.session);
  auto suggester = std::make_shared<const match::Suggester>(*index);
  m.endpoints = std::make_unique<Endpoints>(Endpoints{*m.pool, m.metrics, m.options.time_limit,
                                                      std::move(index), std::move(suggester),
                                                      m.options.max_body, register_ids});

  FrontLimits limits;
  limits.max_body = m.options.max_body;
  limits.request_read = m.options.request_read;
  limits.keep_alive_requests = m.options.keep_alive_requests;
  limits.keep_alive = m.options.keep_alive;
  limits.max_client_connections = m.options.max_client_connections;
  limits.limit_loopback = m.options.limit_loopback;
  // Connections wait for a worker on their own threads, so health and metrics are answered
  // while every worker is busy.
  limits.threads = m.options.http_threads > 0 ? m.options.http_threads
                                              : std::max(256, m.options.workers * 4 + 16);
  limits.decoding_paths = Endpoints::kBodyPaths;
  m.server = std::make_unique<GuardedServer>(limits);
  GuardedServer& srv = *m.server;
  // The port is this process's alone (the library's default would let a second process
  // bind it too and share it silently); a port left in TIME_WAIT by a stop is reused.
  srv.set_socket_options([this](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    impl_->listen_socket = sock;
  });
  // Answers go out at once: without it a small answer written in two pieces waits for the
  // client's delayed acknowledgement (tens of milliseconds).
  srv.set_tcp_nodelay(true);
  srv.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    t_request_start = std::chrono::steady_clock::now();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  srv.set_error_handler(httplib::Server::HandlerWithResponse([max_body = m.options.max_body](
                                                                 const httplib::Request& req,
                                                                 httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Handled;
    const CutReason cut = CurrentCut();
    if (cut != CutReason::kNone) res.set_header("Connection", "close");
    if (cut == CutReason::kBodyTooLarge) res.status = 413;
    if (cut == CutReason::kEncoding)
      SetError(res, 415, "body",
               "compressed bodies are taken on POST /v1/correct and /v1/check only");
    else if (cut == CutReason::kHeadersTooLarge)
      SetError(res, 431, "", "headers larger than " + std::to_string(kMaxHeaderBytes) + " bytes");
    else if (cut == CutReason::kTooSlow)
      SetError(res, 408, "", "the request did not arrive in time");
    else if (res.status == 413)
      // The library keeps form-encoded bodies (curl -d's default type) to 8 KB.
      SetError(res, 413, "body",
               req.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded")
                   ? "a form-encoded body over 8 KB; send Content-Type: application/json"
                   : "larger than " + std::to_string(max_body) + " bytes");
    else
      SetError(res, res.status, "", StatusReason(res.status));
    return httplib::Server::HandlerResponse::Handled;
  }));
  srv.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "internal error";
        try {
          if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) { what = e.what(); } catch (...) {
        }
        SetError(res, 500, "", what);
      });
  // Counted before the answer is written: a client that has its answer finds it counted.
  srv.set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    double seconds = -1;
    if (t_request_start != std::chrono::steady_clock::time_point{}) {
      seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t_request_start).count();
      t_request_start = {};
    }
    impl_->metrics.Request(req.path, res.status, seconds);
  });
  m.endpoints->AddTo(srv);
}

Service::~Service() {
  Stop();
  if (impl_->pool) impl_->pool->Drain(std::chrono::seconds(60));
}

int Service::Bind() {
  Impl& m = *impl_;
  if (m.options.port == 0)
    m.port = m.server->bind_to_any_port(m.options.host);
  else
    m.port = m.server->bind_to_port(m.options.host, m.options.port) ? m.options.port : -1;
  if (m.port <= 0)
    throw std::runtime_error("cannot listen on " + m.options.host + ":" +
                             std::to_string(m.options.port) + " (in use, or not an address here)");
  // The library listens with a backlog of 5: a burst of new connections (a balancer, 64
  // clients at once) would overflow it and some would be reset. Listening again only
  // raises the backlog.
  if (m.listen_socket >= 0) ::listen(m.listen_socket, SOMAXCONN);
  return m.port;
}

bool Service::Serve(std::chrono::milliseconds drain_wait) {
  Impl& m = *impl_;
  if (m.port <= 0) Bind();
  // Returns once stopped and every connection's request in hand has been answered.
  m.server->listen_after_bind();
  return m.pool->Drain(drain_wait);
}

void Service::Stop() { impl_->server->stop(); }

int Service::Workers() const { return impl_->pool->Workers(); }

}  // namespace norvik::service
