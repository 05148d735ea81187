/*
 * Starts from a default account and overlays one source on it, the environment or the file,
 * without mixing the two. A field the chosen source leaves out keeps its default, and a refused
 * file yields a warning text, not an exception.
 */
#include "session/credentials.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace norvik {

namespace {

std::string CredentialsPath() {
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
    return std::string(x) + "/norvik/credentials";
  if (const char* h = std::getenv("HOME"); h && *h)
    return std::string(h) + "/.config/norvik/credentials";
  return {};
}

}  // namespace

Credentials LoadCredentials(std::string* warning) {
  Credentials c{"SYSDBA", ""};
  const char* env_user = std::getenv("NORVIK_DB_USER");
  const char* env_password = std::getenv("NORVIK_DB_PASSWORD");
  // One variable is enough to bypass the file: with only the password set, the user stays SYSDBA.
  if (env_user || env_password) {
    if (env_user) c.user = env_user;
    if (env_password) c.password = env_password;
    return c;
  }
  std::string path = CredentialsPath();
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return c;
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 || st.st_uid != geteuid()) {
    if (warning)
      *warning = "файл учетных данных " + path +
                 " не учтен: он должен принадлежать вам и читаться только вами (chmod 600)";
    return c;
  }
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // Without this a file with CRLF line ends would leave a carriage return at the end of the
    // password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("user=", 0) == 0)
      c.user = line.substr(5);
    else if (line.rfind("password=", 0) == 0)
      c.password = line.substr(9);
  }
  return c;
}

}  // namespace norvik
