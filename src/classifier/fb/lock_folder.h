// Where the embedded engine keeps its lock table, chosen once per process before the first
// attachment.
//
// The engine's lock table lives in shared memory under a mutex that does not survive its
// holder: a process killed while inside the engine leaves it locked, and every later
// process using the same lock folder waits forever. A database that nobody writes needs no
// coordination between processes, so:
//   - for a read-only database file (the importer leaves the classifier so) and for a
//     database the process creates, the process takes a lock folder of its own,
//     <tmp>/norvik-lock-<uid>/p<pid>; folders of processes that no longer run are removed
//     by the next process that chooses;
//   - for any other database (a writable file, an alias of a writable file, a server's
//     host:path), the folder <tmp>/norvik-lock-<uid>/shared, one per user of the machine.
// A FIREBIRD_LOCK set in the environment when the program started wins over both (the
// value this process sets for the engine is not taken as such by its child processes).
//
// Threads: the choice runs once per process (std::call_once), on the first call of
// PrepareEngine, whichever thread makes it; a call made meanwhile by another thread waits
// for it to finish, and later calls return at once. Every attachment goes through
// PrepareEngine first (Connection::Open, CreateDatabase, ValidateDatabase), so the engine
// never starts before the environment holds the folder. The choice writes the process's
// environment (setenv) and LC_CTYPE, which are not safe against a concurrent getenv or
// setlocale elsewhere: a program that starts threads of its own before its first
// attachment calls PrepareEngine on its main thread first (the first database it opens
// decides for the whole process).
//
//   fb::PrepareEngine(options.database, /*creating=*/false);  // before the workers start
//   StartWorkers(...);                                           // each opens a Connection
#pragma once
#include <string>

namespace norvik::fb {

enum class LockChoice { kNotChosen, kOwnProcess, kPerUser, kEnvironment };

// Chooses the lock folder for database (as given to the engine, UTF-8; creating: the
// process is about to create it) unless it is chosen already, and sets the process's
// LC_CTYPE to UTF-8 when it is not, so the engine converts UTF-8 file names. Never throws:
// a folder that cannot be made is left to the engine to report. Safe to call from any
// number of threads at once (see Threads above).
void PrepareEngine(const std::string& database, bool creating);

// What the process chose, and the folder (empty before the choice); safe from any thread.
LockChoice LockFolderChoice();
const std::string& LockFolder();

// The database file a name stands for when it is local: the path itself, or the alias's
// path in databases.conf of the engine's configuration folder; empty for host:path.
std::string LocalDatabaseFile(const std::string& database);

// True when the file is a Firebird database whose header says read-only.
bool IsReadOnlyDatabaseFile(const std::string& path);

}  // namespace norvik::fb
