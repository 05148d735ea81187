#include "dbf/dbf_memo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "dbf/dbf_table.h"

namespace norvik::dbf::detail {
namespace {

uint32_t Le32(const unsigned char* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint32_t Be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Reads exactly n bytes at off; false on a short read or an error.
bool ReadAt(int fd, void* buf, size_t n, uint64_t off) {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t r = ::pread(fd, p, n, static_cast<off_t>(off));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
    off += static_cast<uint64_t>(r);
  }
  return true;
}

}  // namespace

MemoFile::~MemoFile() { Close(); }

bool MemoFile::Open(const std::string& path, MemoKind kind) {
  Close();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  kind_ = kind;
  size_ = static_cast<uint64_t>(st.st_size);
  block_size_ = 512;
  unsigned char h[32];
  if (size_ >= sizeof h && ReadAt(fd_, h, sizeof h, 0)) {
    if (kind == MemoKind::kDbt4) {
      uint32_t bs = h[20] | (uint32_t{h[21]} << 8);
      if (bs >= 8) block_size_ = bs;
    } else if (kind == MemoKind::kFpt) {
      uint32_t bs = (uint32_t{h[6]} << 8) | h[7];
      block_size_ = bs >= 1 ? bs : 64;
    }
  }
  return true;
}

void MemoFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
  size_ = 0;
}

std::string MemoFile::Read(uint64_t block) const {
  if (fd_ < 0) throw Error("memo file is not open");
  const uint64_t off = block * block_size_;
  if (block == 0 || off >= size_)
    throw Error(fmt::format("memo file {}: block {} lies outside the file", path_, block));
  auto bad = [&](const char* what) {
    return Error(fmt::format("memo file {}: block {} is malformed ({})", path_, block, what));
  };
  unsigned char h[8];
  bool have_head = size_ - off >= sizeof h && ReadAt(fd_, h, sizeof h, off);
  if (kind_ == MemoKind::kFpt) {
    if (!have_head) throw bad("short block header");
    uint64_t len = Be32(h + 4);
    if (len > size_ - off - 8) throw bad("length runs past the end of the file");
    std::string out(len, '\0');
    if (len > 0 && !ReadAt(fd_, out.data(), len, off + 8)) throw bad("read failed");
    return out;
  }
  if (kind_ == MemoKind::kDbt4 && have_head && h[0] == 0xFF && h[1] == 0xFF && h[2] == 0x08 &&
      h[3] == 0x00) {
    uint64_t len = Le32(h + 4);
    if (len < 8 || len - 8 > size_ - off - 8) throw bad("length runs past the end of the file");
    std::string out(len - 8, '\0');
    if (len > 8 && !ReadAt(fd_, out.data(), len - 8, off + 8)) throw bad("read failed");
    return out;
  }
  // dBase III: text up to the first 0x1A (or the end of the file).
  std::string out;
  char buf[512];
  uint64_t pos = off;
  while (pos < size_) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof buf, size_ - pos));
    if (!ReadAt(fd_, buf, n, pos)) throw bad("read failed");
    const void* end = std::memchr(buf, 0x1A, n);
    if (end) {
      out.append(buf, static_cast<size_t>(static_cast<const char*>(end) - buf));
      return out;
    }
    out.append(buf, n);
    pos += n;
  }
  return out;
}

}  // namespace norvik::dbf::detail
