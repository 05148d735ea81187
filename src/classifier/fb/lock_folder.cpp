#include "classifier/fb/lock_folder.h"

#include <langinfo.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace norvik::fb {

namespace {

namespace fs = std::filesystem;

constexpr const char* kOwnLockVar = "NORVIK_OWN_LOCK";  // the value this process set

// Written once, by the one run of Choose under g_once; g_folder is written before g_choice
// is published (release), so a thread that sees a choice sees its folder.
std::once_flag g_once;
std::atomic<LockChoice> g_choice{LockChoice::kNotChosen};
std::string g_folder;

std::string Trim(std::string s) {
  const char* ws = " \t\r\n";
  // For a string of blanks find_first_not_of gives npos and the whole string goes; the next line
  // then erases from npos + 1, which is 0, and that is valid on an empty string.
  s.erase(0, s.find_first_not_of(ws));
  s.erase(s.find_last_not_of(ws) + 1);
  return s;
}

// <tmp>/norvik-lock-<uid>, made 0700 and checked to be ours; empty when it cannot be.
std::string UserBase() {
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  const std::string base = (tmp / ("norvik-lock-" + std::to_string(geteuid()))).string();
  mkdir(base.c_str(), 0700);
  struct stat st {};
  if (lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return {};
  if ((st.st_mode & 0077) != 0) chmod(base.c_str(), 0700);
  return base;
}

// Removes the folders of processes that no longer run.
void RemoveStale(const std::string& base) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(base, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() < 2 || name[0] != 'p') continue;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + 1, &end, 10);
    // Takes names such as p123 and passes over p12x and this process's own folder.
    if (*end != '\0' || pid <= 0 || pid == long(getpid())) continue;
    // Signal 0 only probes. A failure other than ESRCH, such as EPERM for another user's process,
    // means the process exists, so its folder stays.
    if (kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code rm;
    fs::remove_all(e.path(), rm);
  }
}

void UseUtf8FileNames() {
  const char* codeset = nl_langinfo(CODESET);
  if (codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0)) return;
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "C.utf8");
}

}  // namespace

std::string LocalDatabaseFile(const std::string& database) {
  if (database.empty()) return {};
  // Tested before the colon check, so /data/a:b.fdb counts as a path and not as host:path.
  if (database[0] == '/' || database[0] == '.') return database;
  if (database.find("://") != std::string::npos || database.find(':') != std::string::npos)
    return {};
  // An alias of the configuration folder's databases.conf, or a relative path.
  if (const char* dir = std::getenv("FIREBIRD")) {
    std::ifstream conf(std::string(dir) + "/databases.conf");
    for (std::string line; std::getline(conf, line);) {
      line = Trim(line);
      if (line.empty() || line[0] == '#') continue;
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      if (strcasecmp(Trim(line.substr(0, eq)).c_str(), database.c_str()) != 0) continue;
      std::string path = Trim(line.substr(eq + 1));
      const auto at = path.find("$(this)");
      // With FIREBIRD=/opt/fb, $(this)/cls.fdb becomes /opt/fb/cls.fdb; 7 is the length of the
      // marker.
      if (at != std::string::npos) path.replace(at, 7, dir);
      return path;
    }
  }
  return database;
}

bool IsReadOnlyDatabaseFile(const std::string& path) {
  // The header page: page type 1 at byte 0, ODS version at 18, flags at 42 (0x20:
  // read-only) in ODS 12.
  std::ifstream in(path, std::ios::binary);
  unsigned char h[64] = {};
  if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return false;
  // The fields are read low byte first and the top bit is masked off: bytes 0C 80 give 0x800C, and
  // after the mask 12.
  const unsigned ods = unsigned(h[18] | (h[19] << 8)) & 0x7FFF;
  const unsigned flags = unsigned(h[42] | (h[43] << 8));
  return h[0] == 1 && ods == 12 && (flags & 0x20) != 0;
}

namespace {

void Choose(const std::string& database, bool creating) {
  UseUtf8FileNames();
  const char* given = std::getenv("FIREBIRD_LOCK");
  const char* own = std::getenv(kOwnLockVar);
  if (given && *given && !(own && std::strcmp(own, given) == 0)) {
    g_folder = given;
    g_choice.store(LockChoice::kEnvironment, std::memory_order_release);
    return;
  }
  const std::string file = LocalDatabaseFile(database);
  const bool alone = !file.empty() && (creating || IsReadOnlyDatabaseFile(file));
  std::string base = UserBase();
  std::string folder;
  LockChoice choice = LockChoice::kNotChosen;
  if (base.empty()) {
    // A base that is not ours (another user's, a link): a folder of this process alone.
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    std::string pattern = ((ec ? fs::path("/tmp") : tmp) / "norvik-lock-XXXXXX").string();
    if (mkdtemp(pattern.data())) folder = pattern;
    choice = LockChoice::kOwnProcess;
  } else if (alone) {
    RemoveStale(base);
    folder = base + "/p" + std::to_string(getpid());
    std::error_code ec;
    fs::remove_all(folder, ec);  // left by an earlier process of the same number
    mkdir(folder.c_str(), 0700);
    choice = LockChoice::kOwnProcess;
  } else {
    folder = base + "/shared";
    mkdir(folder.c_str(), 0700);
    choice = LockChoice::kPerUser;
  }
  if (!folder.empty()) {
    g_folder = folder;
    setenv("FIREBIRD_LOCK", folder.c_str(), 1);
    setenv(kOwnLockVar, folder.c_str(), 1);
  }
  g_choice.store(choice, std::memory_order_release);
}

}  // namespace

void PrepareEngine(const std::string& database, bool creating) {
  std::call_once(g_once, [&] { Choose(database, creating); });
}

LockChoice LockFolderChoice() { return g_choice.load(std::memory_order_acquire); }

const std::string& LockFolder() {
  static const std::string kNone;
  return LockFolderChoice() == LockChoice::kNotChosen ? kNone : g_folder;
}

}  // namespace norvik::fb
