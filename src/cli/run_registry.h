// The table runs norvik-cli knows by name. Each run's file registers it:
//   RunRegistrar check{"check", "Check DBF: check the addresses of ...", &batch::RunCheckDB};
// and `norvik-cli run NAME TABLE.dbf` finds it here.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "batch/run_frame.h"
#include "batch/run_writes.h"
#include "session/session.h"

namespace norvik::cli {

// A run over the session's table with its field roles and options already set (the
// session's file settings, fedtDBF included). Throws what ends the run.
using RunFn = std::function<batch::RunOutcome(Session&)>;

// The fields a run writes (added to a CSV or workbook list that lacks them).
using WritesFn = std::function<std::vector<batch::WrittenField>(const FileSettings&)>;

struct RunEntry {
  std::string name;
  std::string help;
  RunFn fn;
  WritesFn writes;  // empty: the run writes only columns the list must have already
};

std::vector<RunEntry>& Runs();

struct RunRegistrar {
  RunRegistrar(std::string name, std::string help, RunFn fn, WritesFn writes = {});
};

}  // namespace norvik::cli
