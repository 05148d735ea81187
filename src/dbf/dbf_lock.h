// Advisory locks on the files of a table (internal to the DBF layer).
//
// The lock covers the whole file (from offset 0 to any length) and is an open-file-
// description lock (fcntl F_OFD_SETLK): it belongs to the open file, lasts until that
// file is closed, conflicts with POSIX record locks (fcntl, lockf) of other processes and
// with the locks of other open files in this process. It is never waited for.
#pragma once

namespace norvik::dbf::detail {

enum class LockResult { kLocked, kBusy, kFailed };

// Locks fd shared (exclusive = false; fd must be open for reading) or exclusive (fd open
// for writing). kBusy: another holds a conflicting lock; kFailed: errno tells why (a file
// system without locks).
LockResult LockWholeFile(int fd, bool exclusive);

}  // namespace norvik::dbf::detail
