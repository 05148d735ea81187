#include "dbf/dbf_lock.h"

#include <fcntl.h>

#include <cerrno>

namespace norvik::dbf::detail {

LockResult LockWholeFile(int fd, bool exclusive) {
  struct flock fl {};
  fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;  // to the end, however far the file grows
  fl.l_pid = 0;  // required for open-file-description locks
  while (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return LockResult::kBusy;
    return LockResult::kFailed;
  }
  return LockResult::kLocked;
}

}  // namespace norvik::dbf::detail
