// Fixture for the HTTP service tests: a service on the sample database, started in this
// process on a free loopback port, and a real HTTP client to talk to it. Texts in the
// test sources are cp1251 at run time (see CMakeLists.txt); U() gives their UTF-8 form, as
// the service speaks it.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "classifier/fb/connection.h"
#include "sample_db.h"
#include "service/service.h"
#include "text/utf8_cp1251.h"

namespace norvik::test {

inline std::string U(std::string_view cp1251) { return Cp1251ToUtf8(cp1251); }

// A running service; stopped and drained when destroyed.
class RunningService {
 public:
  explicit RunningService(int workers,
                          std::chrono::milliseconds time_limit = std::chrono::seconds(30),
                          const std::function<void(service::ServiceOptions&)>& adjust = {},
                          const std::string& db = SampleDbPath()) {
    fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
    service::ServiceOptions o;
    o.port = 0;
    o.workers = workers;
    o.time_limit = time_limit;
    if (adjust) adjust(o);
    o.session.ini_path = (std::filesystem::temp_directory_path() /
                          ("norvik-test-service-" + std::to_string(getpid()) + ".ini"))
                             .string();
    o.session.db = db;
    service_ = std::make_unique<service::Service>(o);
    port_ = service_->Bind();
    thread_ = std::thread([this] { service_->Serve(); });
  }
  ~RunningService() {
    service_->Stop();
    thread_.join();
  }
  int port() const { return port_; }
  // A client of this service; the paths it is given are sent as written (already encoded).
  std::unique_ptr<httplib::Client> Client() const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port_);
    c->set_url_encode(false);
    c->set_read_timeout(60, 0);
    c->set_tcp_nodelay(true);
    return c;
  }

 private:
  std::unique_ptr<service::Service> service_;
  int port_ = 0;
  std::thread thread_;
};

// One service for a whole suite (starting its workers costs tens of milliseconds each).
class ServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::filesystem::exists(SampleDbPath()))
      GTEST_FAIL() << "sample database missing: " << SampleDbPath();
    service_ = std::make_unique<RunningService>(4);
  }
  static void TearDownTestSuite() { service_.reset(); }
  std::unique_ptr<httplib::Client> Client() { return service_->Client(); }
  // POST a JSON body; the answer's status and parsed body (null when it is not JSON).
  struct Answer {
    int status = 0;
    nlohmann::json body;
    std::string text;
    std::string allow;  // the Allow header
  };
  Answer Post(const std::string& path, const std::string& body) {
    return Read(Client()->Post(path, body, "application/json"));
  }
  Answer Get(const std::string& path) { return Read(Client()->Get(path)); }
  static Answer Read(const httplib::Result& r) {
    Answer a;
    if (!r) {
      ADD_FAILURE() << "no answer: " << httplib::to_string(r.error());
      return a;
    }
    a.status = r->status;
    a.text = r->body;
    a.allow = r->get_header_value("Allow");
    a.body = nlohmann::json::parse(r->body, nullptr, false);
    return a;
  }
  static inline std::unique_ptr<RunningService> service_;
};

}  // namespace norvik::test
