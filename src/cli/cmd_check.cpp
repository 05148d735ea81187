// norvik-cli check TEXT: the interactive check of one address, or of one address a line
// from standard input.
//
//   check TEXT   the report (as the window's report memo shows it), then the classifier's
//                text of the address on the last line. Exit status 0 when the check found
//                no error, 3 when it found some (exit_status.h).
//   check -      for each input line, one output line:
//                  <error count> TAB <15-digit code> TAB <classifier's address text>
//                A line that cannot be checked (a character with no cp1251 form, a
//                database fault) gives "-1<TAB><TAB>" and a message naming the line on
//                standard error; the run goes on and ends with a non-zero status.
//                --jobs N: N workers check lines at once (default: one per core); the
//                output keeps the input's order.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "check/check_address.h"
#include "check/check_report.h"
#include "cli/cli_env.h"
#include "cli/exit_status.h"
#include "cli/line_loop.h"
#include "jobs/session_pool.h"
#include "text/text_routines.h"

namespace norvik::cli {

namespace {

void CheckOne(CliEnv& env, const std::string& text) {
  Session& s = env.GetSession();
  std::string typed = ToCp1251(text);
  CheckReport report;
  try {
    RunCheckReport(s, typed, report);
  } catch (...) {
    for (const std::string& line : report.memo) PrintLine(line);
    std::fflush(stdout);
    throw;
  }
  for (const std::string& line : report.memo) PrintLine(line);
  PrintLine(report.result);
  if (report.errors != 0) ExitStatus() = kLookAtItStatus;
}

void CheckLines(CliEnv& env, int jobs) {
  Session& s = env.GetSession();
  s.ConnectDatabase();
  QueryCloser closer{s};
  // As in the batch runs: errors are counted, their lines are not kept.
  s.Log().FLogEnabled = false;
  ForEachInputLineInJobs(
      "проверен", s, jobs::JobCount(jobs), [](Session& w, long, const std::string& text) {
        int n = CheckAddress(w, UpperCyr(text));
        std::string code = FormatKladrCode(w.FAddress.Codes);
        std::string address = w.Cls().GetAddressText(w.FAddress);
        return LineOutput{std::to_string(n) + "\t" + code + "\t" + ToUtf8(address) + "\n", {}, {}};
      });
}

Registrar reg{
    "check", [](CLI::App& app, CliEnv& env) {
      auto* cmd = app.add_subcommand(
          "check",
          "Check an address against the classifier (TEXT '-': one address a line from stdin)");
      auto text = std::make_shared<std::string>();
      cmd->add_option("TEXT", *text, "The address as typed, or - for standard input")->required();
      auto jobs = std::make_shared<int>(0);
      cmd->add_option("--jobs", *jobs,
                      "With -: lines checked by this many workers at once, each with its own "
                      "classifier session, written in input order (0: one per core)")
          ->capture_default_str()
          ->check(CLI::NonNegativeNumber);
      cmd->callback([&env, text, jobs] {
        if (*text == "-")
          CheckLines(env, *jobs);
        else
          CheckOne(env, *text);
      });
    }};

}  // namespace

}  // namespace norvik::cli
