/*
 * Reads and appends the texts that a table keeps outside its records, in three block layouts told
 * apart by kind_. Open locks the file and takes its length and block size once; the other methods
 * work from those stored values, so size_ has to follow each successful write. Read turns a block
 * number into a byte offset and checks stored lengths against size_ before it allocates. Append
 * builds the whole padded image in memory, writes it past the blocks in use and moves the header's
 * next free block last; the number it returns is what a record stores.
 */
#include "dbf/dbf_memo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "dbf/dbf_io.h"
#include "dbf/dbf_lock.h"
#include "dbf/dbf_table.h"
#include "dbf/system_reason.h"
#include "text/utf8_cp1251.h"

namespace norvik::dbf::detail {
namespace {

uint32_t Le32(const unsigned char* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint32_t Be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Reads exactly n bytes at off; false on a short read or an error.
bool ReadAt(int fd, void* buf, size_t n, uint64_t off) { return ReadFull(fd, buf, n, off) == 0; }

void PutLe32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void PutBe32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

int WriteAt(int fd, const void* buf, size_t n, uint64_t off) { return WriteFull(fd, buf, n, off); }

// Leaves room for the 8-byte head: 0x7FFFFFF0 + 8 is 0x7FFFFFF8, so neither the cast to 32 bits
// nor len + 8 in Append can wrap.
constexpr uint32_t kMaxMemoBytes = 0x7FFFFFF0;

}  // namespace

MemoFile::~MemoFile() { Close(); }

bool MemoFile::Open(const std::string& path, MemoKind kind, bool read_only, bool lock) {
  Close();
  int fd = ::open(path.c_str(), (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is an ordinary answer, which lets the caller try another spelling of the
    // name.
    if (errno == ENOENT) return false;
    throw Error(fmt::format("мемо-файл {}: не открывается: {}", Utf8ToCp1251Lossy(path),
                            SystemReason(errno)));
  }
  struct stat st {};
  // A directory or device under this name counts as no memo file.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  switch (lock ? LockWholeFile(fd, !read_only) : LockResult::kLocked) {
    case LockResult::kLocked: break;
    case LockResult::kBusy:
      ::close(fd);
      throw TableBusy(
          fmt::format("{}: мемо-файл занят другой программой", Utf8ToCp1251Lossy(path)));
    case LockResult::kFailed:
      if (!read_only) {
        // close may change errno, so the reason is saved first.
        const int e = errno;
        ::close(fd);
        throw Error(fmt::format("мемо-файл {}: не удается заблокировать: {}",
                                Utf8ToCp1251Lossy(path), SystemReason(e)));
      }
      break;  // reading goes on unlocked where the file system has no locks
  }
  // Members are set only from here on, so a throw or a false above leaves the object closed.
  fd_ = fd;
  path_ = path;
  shown_ = Utf8ToCp1251Lossy(path);
  kind_ = kind;
  size_ = static_cast<uint64_t>(st.st_size);
  block_size_ = 512;
  unsigned char h[32];
  if (size_ >= sizeof h && ReadAt(fd_, h, sizeof h, 0)) {
    if (kind == MemoKind::kDbt4) {
      uint32_t bs = h[20] | (uint32_t{h[21]} << 8);
      // A size under 8 could not hold a block's head, so 512 stays in force. Bytes 00 02 give
      // 0x0200 = 512.
      if (bs >= 8) block_size_ = bs;
    } else if (kind == MemoKind::kFpt) {
      uint32_t bs = (uint32_t{h[6]} << 8) | h[7];
      // Zero would make every offset 0, so it falls back to 64; bytes 00 40 also give 64.
      block_size_ = bs >= 1 ? bs : 64;
    }
  }
  return true;
}

void MemoFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
  shown_.clear();
  size_ = 0;
}

std::string MemoFile::Read(uint64_t block) const {
  if (fd_ < 0) throw Error("мемо-файл не открыт");
  const uint64_t off = block * block_size_;
  // Block 0 is the header and holds no memo. Past this test size_ - off is above zero, which the
  // unsigned subtractions below rely on.
  if (block == 0 || off >= size_)
    throw Error(fmt::format("мемо-файл {}: блок {} лежит за концом файла", shown_, block));
  auto bad = [&](const char* what) {
    return Error(fmt::format("мемо-файл {}: блок {} поврежден ({})", shown_, block, what));
  };
  unsigned char h[8];
  bool have_head = size_ - off >= sizeof h && ReadAt(fd_, h, sizeof h, off);
  if (kind_ == MemoKind::kFpt) {
    if (!have_head) throw bad("короткий заголовок блока");
    uint64_t len = Be32(h + 4);
    // Compares with what is left instead of adding to off: with size_ 1000 and off 960, 32 bytes
    // may follow the head, and a length of 33 is refused before anything is allocated.
    if (len > size_ - off - 8) throw bad("длина выходит за конец файла");
    std::string out(len, '\0');
    if (len > 0 && !ReadAt(fd_, out.data(), len, off + 8)) throw bad("ошибка чтения");
    return out;
  }
  if (kind_ == MemoKind::kDbt4 && have_head && h[0] == 0xFF && h[1] == 0xFF && h[2] == 0x08 &&
      h[3] == 0x00) {
    uint64_t len = Le32(h + 4);
    // The stored length includes the head, so 8 is an empty memo and anything less would wrap in
    // the subtraction.
    if (len < 8 || len - 8 > size_ - off - 8) throw bad("длина выходит за конец файла");
    std::string out(len - 8, '\0');
    if (len > 8 && !ReadAt(fd_, out.data(), len - 8, off + 8)) throw bad("ошибка чтения");
    return out;
  }
  // dBase III: text up to the first 0x1A (or the end of the file).
  std::string out;
  char buf[512];
  uint64_t pos = off;
  while (pos < size_) {
    // ReadAt fails on a short read, so the last piece is cut to what the file still holds.
    size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof buf, size_ - pos));
    if (!ReadAt(fd_, buf, n, pos)) throw bad("ошибка чтения");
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

uint64_t MemoFile::NextFreeBlock() const {
  unsigned char h[4];
  // 0 means no usable header; Append then goes by the file length alone.
  if (size_ < sizeof h || !ReadAt(fd_, h, sizeof h, 0)) return 0;
  return kind_ == MemoKind::kFpt ? Be32(h) : Le32(h);
}

uint64_t MemoFile::Append(std::string_view bytes) {
  if (fd_ < 0) throw Error("мемо-файл не открыт");
  if (bytes.size() > kMaxMemoBytes)
    throw Error(
        fmt::format("мемо-файл {}: мемо длиной {} байт слишком длинное", shown_, bytes.size()));
  const uint32_t len = static_cast<uint32_t>(bytes.size());
  std::vector<unsigned char> data;
  data.reserve(bytes.size() + 8 + block_size_);
  unsigned char head[8];
  switch (kind_) {
    case MemoKind::kDbt3: break;
    case MemoKind::kDbt4:
      head[0] = 0xFF, head[1] = 0xFF, head[2] = 0x08, head[3] = 0x00;
      PutLe32(head + 4, len + 8);  // the length counts the 8 bytes of the block's head
      data.insert(data.end(), head, head + 8);
      break;
    case MemoKind::kFpt:
      PutBe32(head, 1);  // text
      PutBe32(head + 4, len);
      data.insert(data.end(), head, head + 8);
      break;
  }
  data.insert(data.end(), bytes.begin(), bytes.end());
  if (kind_ == MemoKind::kDbt3) data.insert(data.end(), {0x1A, 0x1A});
  // Rounds up to whole blocks: 100 bytes of FoxPro text make 108 with the head, so 64-byte blocks
  // take 2 and the image is padded to 128.
  const uint64_t blocks = (data.size() + block_size_ - 1) / block_size_;
  data.resize(blocks * block_size_, 0);
  // Past every block in use: the header's next free block, or the end of the file when
  // another writer left blocks after it.
  uint64_t first = std::max<uint64_t>(NextFreeBlock(), (size_ + block_size_ - 1) / block_size_);
  // An empty file gives 0, but block 0 belongs to the header.
  if (first == 0) first = 1;
  const uint64_t next = first + blocks;
  if (next > 0xFFFFFFFFull)
    throw WriteError(fmt::format("мемо-файл {}: файл заполнен до предела", shown_));
  const uint64_t old_size = size_;
  auto fail = [&](int e) {
    // Blocks nobody points to yet: cut them off again.
    if (::ftruncate(fd_, static_cast<off_t>(old_size)) != 0) {}
    return WriteError(fmt::format("мемо-файл {}: мемо не записано: {}", shown_, SystemReason(e)));
  };
  // Text before header: if this write fails, the header still names the old free block.
  if (int e = WriteAt(fd_, data.data(), data.size(), first * block_size_); e != 0) throw fail(e);
  unsigned char h[4];
  if (kind_ == MemoKind::kFpt)
    PutBe32(h, static_cast<uint32_t>(next));
  else
    PutLe32(h, static_cast<uint32_t>(next));
  if (int e = WriteAt(fd_, h, sizeof h, 0); e != 0) throw fail(e);
  // Read refuses blocks past size_, so the new memo becomes readable only with this update.
  size_ = std::max(size_, first * block_size_ + data.size());
  return first;
}

void MemoFile::CreateDbt3(const std::string& path, bool overwrite) {
  unsigned char h[512] = {};
  PutLe32(h, 1);  // the next free block: the one after this header
  h[16] = 0x03;
  int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL), 0644);
  if (fd < 0)
    throw Error(fmt::format("мемо-файл {}: не создается: {}", Utf8ToCp1251Lossy(path),
                            SystemReason(errno)));
  int e = WriteAt(fd, h, sizeof h, 0);
  // close can report a write error too; the first error is the one kept.
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e != 0)
    throw Error(
        fmt::format("мемо-файл {}: не создается: {}", Utf8ToCp1251Lossy(path), SystemReason(e)));
}

}  // namespace norvik::dbf::detail
