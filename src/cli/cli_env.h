// What every norvik-cli command shares: the terminal operator, the --db override and a
// session made on first use. (The terminal operator and the command registry have files
// of their own; this header brings them along for the commands.)
#pragma once
#include <memory>
#include <string>

#include "cli/command_registry.h"
#include "cli/terminal_operator.h"
#include "session/session.h"

namespace norvik::cli {

struct CliEnv {
  TerminalOperator op;
  std::string db_override;  // --db NAME
  bool no_cache = false;  // --no-cache: the lookups always ask the database
  bool cache_stats = false;  // --cache-stats: what the lookup cache did, on stderr at the end
  // The session, created on first call, with --db applied to DBName for this call only.
  Session& GetSession();
  // One line on stderr: the lookup cache's counts (or that it is off).
  void PrintCacheStats() const;

 private:
  std::unique_ptr<Session> session_;
};

}  // namespace norvik::cli
