// The service against clients that are slow, idle, greedy or hostile, spoken to through raw
// loopback sockets: pipelined requests, idle keep-alive connections, headers sent a line
// at a time, a client over its connection cap, bodies over the limit as declared, as sent
// chunked and as inflated.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "service_fixture.h"

namespace norvik::test {
namespace {

using namespace std::chrono_literals;

// A raw connection to the service.
class Raw {
 public:
  explicit Raw(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Raw() { close(fd_); }
  Raw(const Raw&) = delete;
  bool connected() const { return connected_; }
  // False when the server has closed the connection (the write failed).
  bool Send(const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
      const ssize_t n = send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  // Everything received until the server closes the connection or wait passes.
  std::string ReadUntilClosed(std::chrono::milliseconds wait, bool* closed = nullptr) {
    return ReadUntil({}, wait, closed);
  }
  // Everything received until it holds want (empty: never), the server closes the
  // connection or wait passes.
  std::string ReadUntil(const std::string& want, std::chrono::milliseconds wait,
                        bool* closed = nullptr) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + wait;
    if (closed) *closed = false;
    for (;;) {
      if (!want.empty() && got.find(want) != std::string::npos) return got;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now())
                            .count();
      pollfd p{fd_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return got;
      char buf[65536];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        if (closed) *closed = true;
        return got;
      }
      got.append(buf, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

std::string Request(const std::string& path, const std::string& extra = "") {
  return "GET " + path + " HTTP/1.1\r\nHost: t\r\n" + extra + "\r\n";
}

// The status lines of the answers in text, in order.
std::vector<std::string> StatusLines(const std::string& text) {
  std::vector<std::string> r;
  for (std::size_t at = text.find("HTTP/1.1 "); at != std::string::npos;
       at = text.find("HTTP/1.1 ", at + 1))
    r.push_back(text.substr(at, text.find("\r\n", at) - at));
  return r;
}

// /health through a fresh connection, waiting at most wait.
int HealthStatus(const RunningService& s, std::chrono::seconds wait) {
  auto c = s.Client();
  c->set_read_timeout(wait.count(), 0);
  c->set_connection_timeout(wait.count(), 0);
  auto r = c->Get("/health");
  return r ? r->status : 0;
}

TEST(ServiceFront, PipelinedRequestsAreEachAnsweredInOrder) {
  RunningService s(1);
  Raw c(s.port());
  ASSERT_TRUE(c.connected());
  ASSERT_TRUE(c.Send(Request("/v1/address?codes=33") + Request("/health") +
                     Request("/v1/address?codes=33,0,5", "Connection: close\r\n")));
  const std::string got = c.ReadUntilClosed(10s);
  EXPECT_EQ(StatusLines(got),
            (std::vector<std::string>{"HTTP/1.1 200 OK", "HTTP/1.1 200 OK", "HTTP/1.1 200 OK"}))
      << got;
  const std::size_t region = got.find(U("\"ВЛАДИМИРСКАЯ ОБЛ\"")), health = got.find("\"workers\""),
                    town = got.find(U("МУРОМ Г"));
  ASSERT_NE(town, std::string::npos) << got;
  EXPECT_LT(region, health);
  EXPECT_LT(health, town);
}

// Eight connection threads; twenty clients that made a request each and stay connected.
TEST(ServiceFront, IdleKeepAliveConnectionsGiveWayToAWaitingOne) {
  RunningService s(1, 30s, [](service::ServiceOptions& o) {
    o.http_threads = 8;
    o.keep_alive = 60s;
  });
  std::vector<std::unique_ptr<Raw>> idle;
  for (int i = 0; i < 20; ++i) {
    idle.push_back(std::make_unique<Raw>(s.port()));
    ASSERT_TRUE(idle.back()->Send(Request("/health")));
  }
  EXPECT_EQ(HealthStatus(s, 10s), 200);
}

// Eight connection threads, twelve clients sending their headers a line every 200 ms.
TEST(ServiceFront, HeadersSentALineAtATimeAreCutAndOthersAnswered) {
  RunningService s(1, 30s, [](service::ServiceOptions& o) {
    o.http_threads = 8;
    o.request_read = 3s;
  });
  std::vector<std::unique_ptr<Raw>> slow;
  for (int i = 0; i < 12; ++i) {
    slow.push_back(std::make_unique<Raw>(s.port()));
    ASSERT_TRUE(slow.back()->Send("GET /health HTTP/1.1\r\n"));
  }
  std::atomic<bool> done{false};
  std::thread drip([&] {
    for (int round = 0; round < 50 && !done; ++round) {
      for (auto& c : slow) c->Send("X-Slow: " + std::to_string(round) + "\r\n");
      std::this_thread::sleep_for(200ms);
    }
  });
  EXPECT_EQ(HealthStatus(s, 10s), 200);
  // Each slow client is cut off (its answer, if any, is 408) within its read time.
  for (auto& c : slow) {
    bool closed = false;
    const std::string got = c->ReadUntilClosed(8s, &closed);
    EXPECT_TRUE(closed) << "a slow client still connected";
    if (!got.empty()) { EXPECT_TRUE(got.starts_with("HTTP/1.1 408")) << got; }
  }
  done = true;
  drip.join();
}

TEST(ServiceFront, AClientOverItsConnectionCapIsAnswered503) {
  RunningService s(1, 30s, [](service::ServiceOptions& o) {
    o.max_client_connections = 4;
    o.limit_loopback = true;
    o.keep_alive = 60s;  // the four stay open however slowly the fifth is taken up
  });
  std::vector<std::unique_ptr<Raw>> open;
  for (int i = 0; i < 4; ++i) {
    open.push_back(std::make_unique<Raw>(s.port()));
    ASSERT_TRUE(open.back()->Send(Request("/health")));
    // (Up to 10 s: the sanitizers' builds answer slowly; the connection stays open.)
    EXPECT_NE(open.back()->ReadUntil("HTTP/1.1 200", 10s).find("HTTP/1.1 200"), std::string::npos);
  }
  Raw fifth(s.port());
  fifth.Send(Request("/health"));
  const std::string got = fifth.ReadUntilClosed(10s);
  EXPECT_TRUE(got.starts_with("HTTP/1.1 503")) << got;
  EXPECT_NE(got.find("too many connections from 127.0.0.1 (at most 4)"), std::string::npos) << got;
}

// A declared length over the limit is refused at once, without waiting for the body (the
// library alone would wait for it until its 5 s read timeout).
TEST(ServiceFront, ADeclaredBodyOverTheLimitIsRefusedUnread) {
  RunningService s(1);
  Raw c(s.port());
  ASSERT_TRUE(
      c.Send("POST /v1/correct HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n"
             "Content-Length: 104857600\r\n\r\n"));
  bool closed = false;
  const std::string got = c.ReadUntilClosed(2500ms, &closed);
  EXPECT_TRUE(got.starts_with("HTTP/1.1 413")) << got;
  EXPECT_TRUE(closed);
}

// 8 MB in chunks of 64 KB: 413 once the limit is passed, and the connection is closed
// before the rest has been sent.
TEST(ServiceFront, AChunkedBodyPastTheLimitIs413) {
  RunningService s(1);
  Raw c(s.port());
  ASSERT_TRUE(
      c.Send("POST /v1/correct HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n"
             "Transfer-Encoding: chunked\r\n\r\n"));
  const std::string chunk = "10000\r\n" + std::string(65536, ' ') + "\r\n";
  int sent = 0;
  while (sent < 128 && c.Send(chunk)) ++sent;
  if (sent == 128) c.Send("0\r\n\r\n");
  bool closed = false;
  const std::string got = c.ReadUntilClosed(10s, &closed);
  EXPECT_TRUE(got.starts_with("HTTP/1.1 413")) << got;
  EXPECT_NE(got.find("larger than 1048576 bytes"), std::string::npos) << got;
  EXPECT_TRUE(closed);
}

TEST(ServiceFront, ACompressedBodyWhereNoneIsTakenIs415) {
  RunningService s(1);
  Raw c(s.port());
  ASSERT_TRUE(
      c.Send("POST /health HTTP/1.1\r\nHost: t\r\nContent-Encoding: gzip\r\n"
             "Content-Length: 4\r\n\r\nabcd"));
  const std::string got = c.ReadUntilClosed(10s);
  EXPECT_TRUE(got.starts_with("HTTP/1.1 415")) << got;
}

}  // namespace
}  // namespace norvik::test
