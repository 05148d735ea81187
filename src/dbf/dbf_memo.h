// Memo files beside a DBF table (internal to the DBF layer): reading memos, and appending
// new ones.
//
// A memo field holds the number of the memo's first block (ten ASCII digits, or a 4-byte
// little-endian integer in 4-byte fields); blank or 0 means no memo.
//   dBase III .dbt: 512-byte blocks; the text runs to the first 0x1A (written as 0x1A 0x1A).
//   dBase IV .dbt: block size in the header (offset 20, 16 bits); a block starts with
//                  FF FF 08 00 and the 32-bit length of the memo including those 8 bytes.
//                  A block without that mark is read like dBase III.
//   FoxPro .fpt:   block size at offset 6 (16 bits, big-endian); a block starts with the
//                  32-bit type and the 32-bit length of the data, both big-endian.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace norvik::dbf::detail {

enum class MemoKind { kDbt3, kDbt4, kFpt };

class MemoFile {
 public:
  MemoFile() = default;
  ~MemoFile();
  MemoFile(const MemoFile&) = delete;
  MemoFile& operator=(const MemoFile&) = delete;

  // Opens the memo file (for reading and writing unless read_only) and locks it like its
  // table (dbf_lock.h); false when it does not exist. Throws TableBusy when it is locked,
  // Error when it exists but cannot be opened.
  bool Open(const std::string& path, MemoKind kind, bool read_only = true, bool lock = true);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }

  // The memo's bytes (untranslated) starting at block; throws Error (naming the memo
  // file) for a block outside the file or a malformed block.
  std::string Read(uint64_t block) const;

  // Writes bytes (untranslated) as a new memo in fresh blocks at the end of the file, then
  // sets the header's next free block past it; returns its first block. Blocks of other
  // memos are never written. On a failure the file is cut back to its old length and
  // WriteError is thrown.
  uint64_t Append(std::string_view bytes);

  // Creates an empty dBase III memo file (header block only); throws Error.
  static void CreateDbt3(const std::string& path, bool overwrite);

 private:
  uint64_t NextFreeBlock() const;

  int fd_ = -1;
  std::string path_;
  std::string shown_;  // the path as messages name it (cp1251)
  MemoKind kind_ = MemoKind::kDbt3;
  uint64_t size_ = 0;
  uint32_t block_size_ = 512;
};

}  // namespace norvik::dbf::detail
