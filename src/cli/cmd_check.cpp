// norvik-cli check TEXT: the interactive check of one address, or of one address a line
// from standard input.
//
//   check TEXT   the report (as the window's report memo shows it), then the classifier's
//                text of the address on the last line.
//   check -      for each input line, one output line:
//                  <error count> TAB <15-digit code> TAB <classifier's address text>
//                A line that cannot be checked (a character with no cp1251 form, a
//                database fault) gives "-1<TAB><TAB>" and a message naming the line on
//                standard error; the run goes on and ends with a non-zero status.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "check/check_address.h"
#include "check/check_report.h"
#include "cli/cli_env.h"
#include "cli/line_loop.h"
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
}

void CheckLines(CliEnv& env) {
  Session& s = env.GetSession();
  s.ConnectDatabase();
  QueryCloser closer{s};
  // As in the batch runs: errors are counted, their lines are not kept.
  s.Log().FLogEnabled = false;
  ForEachInputLine("checked", [&](long, const std::string& text) {
    int n = CheckAddress(s, UpperCyr(text));
    std::string code = FormatKladrCode(s.FAddress.Codes);
    std::string address = s.Cls().GetAddressText(s.FAddress);
    std::printf("%d\t%s\t%s\n", n, code.c_str(), ToUtf8(address).c_str());
  });
}

Registrar reg{"check", [](CLI::App& app, CliEnv& env) {
  auto* cmd = app.add_subcommand(
      "check", "Check an address against the classifier (TEXT '-': one address a line from stdin)");
  auto text = std::make_shared<std::string>();
  cmd->add_option("TEXT", *text, "The address as typed, or - for standard input")->required();
  cmd->callback([&env, text] {
    if (*text == "-")
      CheckLines(env);
    else
      CheckOne(env, *text);
  });
}};

}  // namespace

}  // namespace norvik::cli
