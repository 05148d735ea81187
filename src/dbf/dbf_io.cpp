#include "dbf/dbf_io.h"

#include <type_traits>

namespace norvik::dbf::detail {
namespace {

// Runs a positioned read or write (pread or pwrite) until all n bytes are done.
template <typename Buf, typename Io>
int TransferFull(Io io, int fd, Buf* buf, size_t n, uint64_t off) {
  auto* p = reinterpret_cast<std::conditional_t<std::is_const_v<Buf>, const char, char>*>(buf);
  while (n > 0) {
    ssize_t r = io(fd, p, n, static_cast<off_t>(off));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno;
    if (r == 0) return EIO;
    p += r;
    n -= static_cast<size_t>(r);
    off += static_cast<uint64_t>(r);
  }
  return 0;
}

}  // namespace

int ReadFull(int fd, void* buf, size_t n, uint64_t off) {
  return TransferFull(::pread, fd, buf, n, off);
}
int WriteFull(int fd, const void* buf, size_t n, uint64_t off) {
  return TransferFull(::pwrite, fd, buf, n, off);
}

}  // namespace norvik::dbf::detail
