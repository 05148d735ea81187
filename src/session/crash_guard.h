// The program's work runs in a child process watched by the one the user started, so that
// a failure the database engine cannot report (a crash inside it on a damaged database)
// still ends with one message naming the database and an exit status, never a signal.
// Each front end (the command line, the window) says it in its own way.
//
// Signals sent to the watching process (kill, a test's SIGINT or SIGTERM) are passed on to
// the child; those the terminal sends reach both and are left to the child. When the
// watcher dies (SIGKILL), the child is killed too. A child ended by SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE or SIGKILL ends the watcher the same way.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace norvik {

// Status of a child that crashed: the program's own failure (sysexits' EX_SOFTWARE).
inline constexpr int kCrashedStatus = 70;

// How the watched child ended.
struct ChildEnd {
  int status = 0;  // its exit status; kCrashedStatus when it crashed
  int signal = 0;  // the signal that ended it when it crashed, else 0
  std::string database;  // the database it last noted (UTF-8), empty if none
};

// In the watcher: waits for the child and returns how it ended. In the child (or when no
// child could be made): returns nothing at once and the caller goes on with the work.
// Call it first in main, before any thread or library state exists.
std::optional<ChildEnd> RunWatched();

// Tells the watcher which database the work uses (cp1251), for its message. Does nothing
// in a process that is not watched. Safe from any thread (sessions connect at once).
void NoteDatabase(std::string_view name);

}  // namespace norvik
