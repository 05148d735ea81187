// The preset account of the silent connection attempt: a deployment setting, never a
// literal of the code, never logged or shown.
//
// Read from the environment (NORVIK_DB_USER, NORVIK_DB_PASSWORD) when set, else from the
// file $XDG_CONFIG_HOME/norvik/credentials (~/.config/norvik/credentials) with lines
// "user=..." and "password=...". The file is ignored, with a warning, unless only its
// owner can read it. Without either the account is SYSDBA with no password (the embedded
// engine checks none).
#pragma once
#include <string>

namespace norvik {

struct Credentials {
  std::string user;
  std::string password;
};

// warning (when given) receives a text for the operator when the file was refused.
Credentials LoadCredentials(std::string* warning = nullptr);

}  // namespace norvik
