// Guarded reading of the service's connections (http_front.h).
#include "service/http_front.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <string_view>
#include <thread>
#include <vector>

namespace norvik::service {

namespace {

using Clock = std::chrono::steady_clock;

thread_local CutReason t_cut = CutReason::kNone;
thread_local bool t_close_after = false;

constexpr auto kWriteTimeout = std::chrono::seconds(5);
// An idle connection is closed for another that waits for a thread once idle this long.
constexpr auto kEvictAfter = std::chrono::milliseconds(100);
// How long a stop waits for the first request of a connection it had accepted.
constexpr auto kFirstRequestGrace = std::chrono::seconds(2);
constexpr int kSlice = 50;  // milliseconds between looks at the server's state
// A request whose headers take longer than this is cut when other connections wait.
constexpr auto kHeaderGrace = std::chrono::seconds(1);

bool IEquals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Waits for events on sock at most ms milliseconds; the poll result.
int PollFor(int sock, short events, int ms) {
  pollfd p{sock, events, 0};
  int r;
  while ((r = poll(&p, 1, ms)) < 0 && errno == EINTR) {}
  return r;
}

int MillisUntil(Clock::time_point t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
  return ms <= 0 ? 0 : static_cast<int>(std::min<long long>(ms, 1 << 30));
}

bool IsLoopback(const std::string& ip) {
  return ip.starts_with("127.") || ip == "::1" || ip.starts_with("::ffff:127.");
}

std::string PeerAddress(int sock) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (getpeername(sock, reinterpret_cast<sockaddr*>(&a), &len) != 0) return "?";
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&a)->sin_addr, text, sizeof text);
  else if (a.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&a)->sin6_addr, text, sizeof text);
  return text;
}

void AddressOf(int sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  const int r = peer ? getpeername(sock, reinterpret_cast<sockaddr*>(&a), &len)
                     : getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len);
  ip.clear();
  port = 0;
  if (r != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&a);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    port = ntohs(in->sin_port);
  } else if (a.ss_family == AF_INET6) {
    auto* in = reinterpret_cast<sockaddr_in6*>(&a);
    inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
    port = ntohs(in->sin6_port);
  }
  ip = text;
}

// One connection's bytes: buffered (so pipelined requests stay for their turn), each
// request's reading bounded in time and size.
class GuardedStream : public httplib::Stream {
 public:
  GuardedStream(int sock, const FrontLimits& limits, const GuardedServer& server)
      : sock_(sock), limits_(limits), server_(server) {}

  // Waits for the next request's first byte: false when the connection ended, stayed idle
  // past the keep-alive time, or should give way (stop, others waiting).
  template <typename GiveWay>
  bool WaitForRequest(GiveWay give_way) {
    if (off_ < buf_.size()) return true;
    const auto idle_since = Clock::now(), end = idle_since + limits_.keep_alive;
    for (;;) {
      const int left = MillisUntil(end);
      if (left == 0) return false;
      const int r = PollFor(sock_, POLLIN, std::min(left, kSlice));
      if (r < 0) return false;
      if (r > 0) {
        char c;
        ssize_t n;
        while ((n = recv(sock_, &c, 1, MSG_PEEK)) < 0 && errno == EINTR) {}
        return n > 0;
      }
      if (give_way(Clock::now() - idle_since)) return false;
    }
  }

  void BeginRequest() {
    begun_ = Clock::now();
    deadline_ = begun_ + limits_.request_read;
    head_.clear();
    in_body_ = false;
    body_read_ = 0;
    body_budget_ = 4 * limits_.max_body + 64 * 1024;
    budget_reason_ = CutReason::kBodyTooLarge;
  }

  bool is_readable() const override {
    // read answers at once: from the buffer, the end of a body that is not there, a cut.
    return off_ < buf_.size() || (in_body_ && (!declares_body_ || body_read_ >= body_budget_)) ||
           PollFor(sock_, POLLIN, MillisUntil(deadline_)) > 0;
  }
  bool is_writable() const override {
    return PollFor(sock_, POLLOUT,
                   static_cast<int>(std::chrono::milliseconds(kWriteTimeout).count())) > 0;
  }

  ssize_t read(char* ptr, size_t size) override {
    if (t_cut != CutReason::kNone || size == 0) return -1;
    if (in_body_) {
      // A request that declares no body has none (the library would read to the end).
      if (!declares_body_) return 0;
      if (body_read_ >= body_budget_) return Cut(budget_reason_);
    }
    if (off_ == buf_.size() && !Fill()) return -1;
    std::size_t n = std::min(size, buf_.size() - off_);
    if (!in_body_) {
      // The header bytes are looked at as they pass, up to their end.
      std::size_t i = 0;
      for (; i < n; ++i) {
        head_.push_back(buf_[off_ + i]);
        if (head_.size() > kMaxHeaderBytes) return Cut(CutReason::kHeadersTooLarge);
        if (head_.ends_with("\r\n\r\n")) {
          ++i;
          in_body_ = true;
          Inspect();
          break;
        }
      }
      n = i;
    } else {
      n = std::min(n, body_budget_ - body_read_);
      body_read_ += n;
    }
    std::memcpy(ptr, buf_.data() + off_, n);
    off_ += n;
    if (off_ == buf_.size()) {
      buf_.clear();
      off_ = 0;
    }
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    while ((n = send(sock_, ptr, size, MSG_NOSIGNAL)) < 0 && errno == EINTR) {}
    return n;
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    AddressOf(sock_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    AddressOf(sock_, false, ip, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  ssize_t Cut(CutReason why) {
    t_cut = why;
    return -1;
  }

  bool Fill() {
    for (;;) {
      const int left = MillisUntil(deadline_);
      const int r = left > 0 ? PollFor(sock_, POLLIN, std::min(left, kSlice)) : 0;
      if (r > 0) break;
      if (r < 0) return false;
      // Out of time; or still in its headers while other connections wait for a thread.
      if (left <= kSlice ||
          (!in_body_ && server_.Starved() && Clock::now() - begun_ >= kHeaderGrace)) {
        Cut(CutReason::kTooSlow);
        return false;
      }
    }
    char chunk[16384];
    ssize_t n;
    while ((n = recv(sock_, chunk, sizeof chunk, 0)) < 0 && errno == EINTR) {}
    if (n <= 0) return false;
    buf_.assign(chunk, static_cast<std::size_t>(n));
    off_ = 0;
    return true;
  }

  // The request line and headers are in head_: a declared body over the limit, or a
  // compressed one where none is decoded, is not read at all.
  void Inspect() {
    std::string_view h = head_;
    const std::size_t line_end = h.find("\r\n");
    std::string_view line = h.substr(0, line_end);
    const std::string_view method = line.substr(0, line.find(' '));
    std::string_view target = line.substr(std::min(line.size(), method.size() + 1));
    target = target.substr(0, target.find(' '));
    const std::string_view path = target.substr(0, target.find('?'));
    declares_body_ = false;
    for (std::size_t at = line_end + 2; at < h.size();) {
      const std::size_t end = h.find("\r\n", at);
      const std::string_view header = h.substr(at, end - at);
      at = end + 2;
      const std::size_t colon = header.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string_view name = Trim(header.substr(0, colon)),
                             value = Trim(header.substr(colon + 1));
      if (IEquals(name, "Transfer-Encoding")) declares_body_ = true;
      if (IEquals(name, "Content-Length")) {
        declares_body_ = true;
        unsigned long long v = 0;
        bool digits = !value.empty();
        for (char c : value) {
          if (c < '0' || c > '9' || v > (1ull << 50))
            digits = false;
          else
            v = v * 10 + (c - '0');
        }
        if (digits && v > limits_.max_body) {
          body_budget_ = 0;
          budget_reason_ = CutReason::kBodyTooLarge;
        }
      } else if (IEquals(name, "Content-Encoding") && !IEquals(value, "identity")) {
        const bool decoded = method == "POST" &&
                             std::find(limits_.decoding_paths.begin(), limits_.decoding_paths.end(),
                                       path) != limits_.decoding_paths.end();
        if (!decoded) {
          body_budget_ = 0;
          budget_reason_ = CutReason::kEncoding;
        }
      }
    }
  }

  int sock_;
  const FrontLimits& limits_;
  const GuardedServer& server_;
  std::string buf_;
  std::size_t off_ = 0;
  Clock::time_point begun_ = Clock::now(), deadline_ = begun_;
  std::string head_;
  bool in_body_ = false;
  bool declares_body_ = false;
  std::size_t body_read_ = 0, body_budget_ = 0;
  CutReason budget_reason_ = CutReason::kBodyTooLarge;
};

// After an answer that ends a request part way: what the client still sends is discarded
// for a moment (at most 4 x max_body bytes, 2 s, until it pauses for 100 ms), so that it
// finishes writing and reads the answer instead of being reset.
void Linger(int sock, std::size_t max_body) {
  ::shutdown(sock, SHUT_WR);
  const auto end = Clock::now() + std::chrono::seconds(2);
  std::size_t discarded = 0;
  char chunk[16384];
  while (discarded < 4 * max_body && PollFor(sock, POLLIN, std::min(100, MillisUntil(end))) > 0) {
    const ssize_t n = recv(sock, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    discarded += static_cast<std::size_t>(n);
  }
}

}  // namespace

// The threads that serve connections; counts those accepted and not yet started.
class GuardedServer::Pool : public httplib::TaskQueue {
 public:
  Pool(int threads, std::atomic<int>& waiting, std::atomic<int>& free)
      : waiting_(waiting), free_(free) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  }
  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard lk(m_);
      jobs_.push_back(std::move(fn));
      ++waiting_;
    }
    cv_.notify_one();
  }
  // Serves every connection accepted, then ends the threads.
  void shutdown() override {
    {
      std::lock_guard lk(m_);
      shutdown_ = true;
    }
    cv_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock lk(m_);
        ++free_;
        cv_.wait(lk, [&] { return shutdown_ || !jobs_.empty(); });
        --free_;
        if (jobs_.empty()) return;
        fn = std::move(jobs_.front());
        jobs_.pop_front();
        --waiting_;
      }
      fn();
    }
  }
  std::atomic<int>& waiting_;
  std::atomic<int>& free_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;  // guarded by m_
  bool shutdown_ = false;  // guarded by m_
  std::vector<std::thread> threads_;
};

CutReason CurrentCut() { return t_cut; }
void CloseAfterThisRequest() { t_close_after = true; }

GuardedServer::GuardedServer(const FrontLimits& limits) : limits_(limits) {
  new_task_queue = [this] { return new Pool(std::max(1, limits_.threads), waiting_, free_); };
  set_payload_max_length(limits_.max_body);
  set_keep_alive_max_count(static_cast<std::size_t>(std::max(1, limits_.keep_alive_requests)));
}

int GuardedServer::Waiting() const { return waiting_.load(); }

bool GuardedServer::Starved() const { return waiting_.load() > 0 && free_.load() == 0; }

bool GuardedServer::Stopped() const { return svr_sock_ == INVALID_SOCKET; }

bool GuardedServer::process_and_close_socket(socket_t sock) {
  const std::string peer = PeerAddress(sock);
  bool over = false;
  {
    std::lock_guard lk(clients_m_);
    over = ++clients_[peer] > limits_.max_client_connections &&
           (limits_.limit_loopback || !IsLoopback(peer));
  }
  bool ok = false;
  if (over) {
    const std::string body = "{\"error\": \"too many connections from " + peer + " (at most " +
                             std::to_string(limits_.max_client_connections) + ")\"}";
    const std::string answer =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; charset=utf-8\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    GuardedStream strm(sock, limits_, *this);
    strm.write(answer.data(), answer.size());
  } else {
    GuardedStream strm(sock, limits_, *this);
    int served = 0;
    // An idle keep-alive connection gives way to a stop at once; a connection accepted for
    // its first request is a client whose request is on its way, and gets it answered when
    // it arrives within kFirstRequestGrace.
    auto give_way = [this, &served](Clock::duration idle) {
      return (Stopped() && (served > 0 || idle >= kFirstRequestGrace)) ||
             (Starved() && idle >= kEvictAfter);
    };
    for (; served < limits_.keep_alive_requests; ++served) {
      if (!strm.WaitForRequest(give_way)) break;
      strm.BeginRequest();
      t_cut = CutReason::kNone;
      t_close_after = false;
      const bool last = served + 1 == limits_.keep_alive_requests || Stopped();
      bool closed = false;
      ok = process_request(strm, last, closed, [](httplib::Request&) {});
      if (t_cut != CutReason::kNone || t_close_after) {
        Linger(sock, limits_.max_body);
        break;
      }
      if (!ok || closed || last) break;
    }
  }
  t_cut = CutReason::kNone;
  t_close_after = false;
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  {
    std::lock_guard lk(clients_m_);
    if (--clients_[peer] <= 0) clients_.erase(peer);
  }
  return ok;
}

bool ReadDecodedBody(const httplib::ContentReader& reader, std::size_t max_body, std::string& body,
                     bool* over) {
  body.clear();
  bool too_much = false;
  const bool ok = reader([&](const char* data, std::size_t n) {
    if (body.size() + n > max_body) {
      too_much = true;
      return false;
    }
    body.append(data, n);
    return true;
  });
  too_much = too_much || CurrentCut() == CutReason::kBodyTooLarge;
  if (over) *over = too_much;
  if (!ok || too_much) CloseAfterThisRequest();
  return ok && !too_much;
}

}  // namespace norvik::service
