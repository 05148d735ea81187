// The program's work runs in a child process watched by the one the user started, so that
// a failure the database engine cannot report (a crash inside it on a damaged database)
// still ends with one message naming the database and an exit status, never a signal.
//
// Signals sent to the watching process (kill, a test's SIGINT or SIGTERM) are passed on to
// the child; those the terminal sends reach both and are left to the child. When the
// watcher dies (SIGKILL), the child is killed too. A child ended by SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE or SIGKILL ends the watcher the same way.
#pragma once
#include <string_view>

namespace norvik::cli {

// Status of a child that crashed: the program's own failure (sysexits' EX_SOFTWARE).
inline constexpr int kCrashedStatus = 70;

// In the watcher: waits for the child and returns true with *status set to what the
// program returns. In the child (or when no child could be made): returns false at once
// and the caller goes on with the work.
bool RunWatched(int* status);

// Tells the watcher which database the work uses (cp1251), for its message.
void NoteDatabase(std::string_view name);

}  // namespace norvik::cli
