// Whole positioned reads and writes of the DBF layer's files (internal to the DBF layer).
#pragma once
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace norvik::dbf::detail {

// Reads exactly n bytes at off: 0, else errno (EIO when the file ends first).
int ReadFull(int fd, void* buf, size_t n, uint64_t off);
// Writes exactly n bytes at off: 0, else errno.
int WriteFull(int fd, const void* buf, size_t n, uint64_t off);

}  // namespace norvik::dbf::detail
