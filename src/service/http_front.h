// The service's HTTP server: the library's routing and request parsing, with the reading of
// connections guarded so that slow, idle, greedy or hostile clients cannot starve the
// others:
//
//   - a request's headers and body must arrive within request_read of its first byte (a
//     client sending a header line every few seconds is cut off), its headers within a
//     second while other connections wait and no thread is free;
//   - its headers at most kMaxHeaderBytes, its body (as sent, chunk framing included) at
//     most 4 x max_body + 64 KB; a Content-Length over max_body is refused before any of
//     the body is read (413, connection closed);
//   - a compressed body (Content-Encoding) only where the route decodes it under the limit
//     (DecodedBodyReader); elsewhere 415 and no reading;
//   - at most max_client_connections connections from one address at once (503 to the
//     next one; loopback clients are exempt unless limit_loopback);
//   - an idle keep-alive connection is closed after keep_alive, at once when another
//     connection waits and no thread is free, and at once when the server stops;
//   - pipelined requests (several in one send) are each answered, in order.
// A connection cut for one of these reasons gets its error answer (when a request was
// begun) and is closed; what the client still sends then is discarded, unread, for at
// most 2 s and 4 x max_body bytes, so that it gets to read the answer.
//
// Example:
//   FrontLimits limits{.max_body = 1 << 20};
//   GuardedServer server(limits);
//   server.Get("/health", ...);
//   server.bind_to_any_port("127.0.0.1");
//   server.listen_after_bind();
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <httplib.h>

namespace norvik::service {

inline constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

struct FrontLimits {
  std::size_t max_body = 1 << 20;  // decoded body bytes
  std::chrono::milliseconds request_read{10000};  // headers and body of one request
  int keep_alive_requests = 1000;
  std::chrono::milliseconds keep_alive{5000};  // idle time between requests
  int max_client_connections = 128;
  // Whether the cap applies to loopback clients too: a proxy or balancer on this machine
  // speaks for many clients, so by default it does not.
  bool limit_loopback = false;
  int threads = 256;  // connections served at once
  // Paths whose POST handlers decode a compressed body themselves (ReadDecodedBody).
  std::vector<std::string> decoding_paths;
};

// Why the connection's reading was cut, for the error answer of the request in hand (a
// connection is read on one thread only).
enum class CutReason { kNone, kHeadersTooLarge, kBodyTooLarge, kTooSlow, kEncoding };
CutReason CurrentCut();
// Marks the request in hand as the connection's last (its answer closes it): for a
// handler that stopped reading a body part way.
void CloseAfterThisRequest();

class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(const FrontLimits& limits);
  const FrontLimits& Limits() const { return limits_; }
  // Connections accepted and waiting for a thread.
  int Waiting() const;
  // Connections wait and no thread is free for them.
  bool Starved() const;

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool Stopped() const;

  FrontLimits limits_;
  class Pool;
  std::atomic<int> waiting_{0};  // connections accepted, not yet taken up
  std::atomic<int> free_{0};  // threads waiting for a connection
  std::mutex clients_m_;
  std::map<std::string, int> clients_;  // connections open per peer address; guarded by clients_m_
};

// Reads a body through the library's decoding (chunked, gzip, deflate), stopping as soon as
// more than max_body decoded bytes have come: returns false then with *over set, or when
// the body could not be read (over unset). Closes the connection after the answer when it
// stopped early.
bool ReadDecodedBody(const httplib::ContentReader& reader, std::size_t max_body, std::string& body,
                     bool* over);

}  // namespace norvik::service
