// What failed when a connection to the classifier fails, in words for the operator, with
// the database's name: the file is missing or unreadable, the lock folder is unusable, the
// login was refused, the server cannot be reached, the database is damaged.
#pragma once
#include <string>

#include "classifier/fb/error.h"

namespace norvik {

struct ConnectFailure {
  bool login_refused = false;  // the one failure a password can mend
  std::string reason;  // e.g. "the database file does not exist"
  std::string text;  // "cannot connect to the database NAME: REASON (client text)"
};

// Describes the engine's error of a failed attachment to name (cp1251).
ConnectFailure DescribeConnectFailure(const fb::Error& e, const std::string& name);

// For a local database file (a path, or an alias of databases.conf), throws fb::Error at
// once, naming the path and the system's reason, when the file does not exist or cannot
// be read. Server names (host:path) are left to the server.
void CheckDatabaseFile(const std::string& name);

}  // namespace norvik
