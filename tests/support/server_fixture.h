// The Firebird server of the tests (scripts/fb_server.sh): its accounts and the classifier
// it serves, read from its folder's credentials file. A test that needs it skips with a
// message when it is not set up, except in CI (CI=true), where that fails.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace norvik::test {

struct ServerInfo {
  std::string dir;
  std::map<std::string, std::string> values;  // user, password, operator_user, ... database
  bool ok = false;
  const std::string& operator[](const std::string& key) const {
    static const std::string none;
    auto it = values.find(key);
    return it == values.end() ? none : it->second;
  }
};

inline ServerInfo ReadServerInfo(const std::string& dir) {
  ServerInfo s;
  s.dir = dir;
  std::ifstream in(dir + "/credentials");
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) s.values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  s.ok = !s["database"].empty() && !s["password"].empty();
  return s;
}

// The folder of the shared test server: NORVIK_TEST_SERVER_DIR, else the build's fbserver
// (a second build, such as the sanitizer build, uses the main build's server).
inline std::string ServerDir() {
  const char* dir = std::getenv("NORVIK_TEST_SERVER_DIR");
  return dir && *dir ? dir : NORVIK_BINARY_DIR "/fbserver";
}

inline bool InCi() {
  const char* ci = std::getenv("CI");
  return ci && *ci && std::string(ci) != "false" && std::string(ci) != "0";
}

// The shared test server, or a skip (a failure in CI) when it is not running.
#define NORVIK_NEED_SERVER(info)                                                             \
  do {                                                                                       \
    const std::string status_cmd = "'" NORVIK_SOURCE_DIR "/scripts/fb_server.sh' status '" + \
                                   (info).dir + "' " + (info)["port"] + " >/dev/null 2>&1";  \
    if (!(info).ok || std::system(status_cmd.c_str()) != 0) {                                \
      if (InCi()) FAIL() << "the Firebird server of the tests is not running in CI";         \
      GTEST_SKIP() << "no Firebird server set up (scripts/fb_server.sh start)";              \
    }                                                                                        \
  } while (0)

}  // namespace norvik::test
