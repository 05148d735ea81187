// norvik-cli: the engines on the command line.
#include <csignal>
#include <string>
#include <cstdio>
#include <cstring>
#include <exception>

#include "cli/cli_env.h"
#include "session/crash_guard.h"
#include "session/engine_config.h"

int main(int argc, char** argv) {
  using namespace norvik::cli;
  // A file size limit (ulimit -f) reached by a write is a full disk, not a crash: the
  // write fails with EFBIG and the run ends with its message, the records written whole.
  std::signal(SIGXFSZ, SIG_IGN);
  // The work runs in a child watched by this process: a crash inside the database engine
  // becomes a message and a status.
  if (const auto end = norvik::RunWatched()) {
    if (end->signal)
      std::fprintf(stderr, "%s",
                   ToUtf8("norvik-cli: программа аварийно завершилась (сигнал " +
                          std::to_string(end->signal) + ", " + strsignal(end->signal) + ")" +
                          (end->database.empty() ? "" : " при чтении базы данных " + end->database) +
                          "; база данных может быть повреждена: ее проверяет norvik-cli summary "
                          "--verify\n")
                       .c_str());
    return end->status;
  }
  // The embedded engine reads our private configuration; no environment needed.
  norvik::ConfigureEmbeddedEngine();
  CliEnv env;
  CLI::App app{"Norvik: checks and corrects Russian postal addresses against KLADR"};
  app.require_subcommand(1);
  app.add_option("--db", env.db_override, "Classifier database for this call (path, alias or host:path)");
  app.add_flag("--yes,-y", env.op.assume_yes, "Answer yes to confirmations");
  app.add_flag("--no-cache", env.no_cache,
               "Ask the database for every lookup (also NORVIK_LOOKUP_CACHE=off)");
  app.add_flag("--cache-stats", env.cache_stats, "Print what the lookup cache did on stderr");
  for (auto& [name, setup] : Commands()) setup(app, env);
  // --db and --yes may also follow a command and its arguments.
  for (CLI::App* cmd : app.get_subcommands({})) cmd->fallthrough();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  } catch (const std::exception& e) {
    env.op.EndProgress();
    std::fprintf(stderr, "norvik-cli: %s\n", ToUtf8(e.what()).c_str());
    return 1;
  }
  env.op.EndProgress();
  if (env.cache_stats) env.PrintCacheStats();
  return ExitStatus();
}
