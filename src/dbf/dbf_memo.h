// Memo files beside a DBF table (internal to the DBF layer): read only.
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

namespace norvik::dbf::detail {

enum class MemoKind { kDbt3, kDbt4, kFpt };

class MemoFile {
 public:
  MemoFile() = default;
  ~MemoFile();
  MemoFile(const MemoFile&) = delete;
  MemoFile& operator=(const MemoFile&) = delete;

  // Opens the memo file read only; false when it does not exist or cannot be opened.
  bool Open(const std::string& path, MemoKind kind);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }

  // The memo's bytes (untranslated) starting at block; throws Error (naming the memo
  // file) for a block outside the file or a malformed block.
  std::string Read(uint64_t block) const;

 private:
  int fd_ = -1;
  std::string path_;
  MemoKind kind_ = MemoKind::kDbt3;
  uint64_t size_ = 0;
  uint32_t block_size_ = 512;
};

}  // namespace norvik::dbf::detail
