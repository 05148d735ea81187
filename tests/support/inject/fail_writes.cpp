// A stand-in for a disk that fills up, for tests of the table runs: loaded with LD_PRELOAD
// into a norvik-cli started by a test, it lets the first NORVIK_FAIL_WRITES_AFTER positioned
// writes (pwrite) to files whose name ends in NORVIK_FAIL_WRITES_SUFFIX (default ".dbf")
// through and fails every later one with ENOSPC, writing nothing. Other files (the
// database, the terminal) are never touched.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);

bool Watched(int fd) {
  static const char* suffix = [] {
    const char* s = std::getenv("NORVIK_FAIL_WRITES_SUFFIX");
    return s && *s ? s : ".dbf";
  }();
  char link[64], target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  const std::string name(target, size_t(n));
  const size_t k = std::strlen(suffix);
  return name.size() >= k && name.compare(name.size() - k, k, suffix) == 0;
}

// True when this write to fd must fail.
bool Fails(int fd) {
  static const long after = [] {
    const char* s = std::getenv("NORVIK_FAIL_WRITES_AFTER");
    return s ? std::atol(s) : -1L;
  }();
  static std::atomic<long> done{0};
  if (after < 0 || !Watched(fd)) return false;
  return done.fetch_add(1) >= after;
}

ssize_t Forward(int fd, const void* buf, size_t n, off_t off) {
  static PwriteFn real = reinterpret_cast<PwriteFn>(::dlsym(RTLD_NEXT, "pwrite"));
  if (Fails(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, buf, n, off);
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) {
  return Forward(fd, buf, n, off);
}
extern "C" ssize_t pwrite64(int fd, const void* buf, size_t n, off_t off) {
  return Forward(fd, buf, n, off);
}
