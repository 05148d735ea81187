// norvik-cli: the engines on the command line.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli/cli_env.h"
#include "session/crash_guard.h"
#include "session/engine_config.h"

namespace {

// Edits (a letter changed, added, dropped, or two swapped) between a and b.
std::size_t Edits(const std::string& a, const std::string& b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] =
          std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

// The command word of the arguments (the first that is neither an option of the tool nor
// the value of --db); empty when there is none.
std::string CommandWord(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--db") {
      ++i;
      continue;
    }
    if (!a.empty() && a[0] == '-') continue;
    return a;
  }
  return {};
}

// "нет команды ..." with the nearest command when one is close, else the list of them;
// empty when word names a command.
std::string UnknownCommand(const std::string& word, CLI::App& app) {
  std::string names, near;
  std::size_t best = 3;  // at most two edits count as near
  for (CLI::App* cmd : app.get_subcommands({})) {
    const std::string& name = cmd->get_name();
    if (name == word) return {};
    names += (names.empty() ? "" : ", ") + name;
    if (const std::size_t e = Edits(word, name); e < best) {
      best = e;
      near = name;
    }
  }
  std::string text = "norvik-cli: " + norvik::cli::ToUtf8("нет команды \"") + word + "\"";
  if (!near.empty()) text += norvik::cli::ToUtf8("; может быть, ") + near + "?";
  return text + norvik::cli::ToUtf8(" (команды: ") + names + ")\n";
}

// What follows prefix in text, or empty when text does not start with it.
std::string After(const std::string& text, std::string_view prefix) {
  return text.starts_with(prefix) ? text.substr(prefix.size()) : std::string();
}

// The parser's error for the operator: what is wrong in Russian, naming the argument (the
// parser's own words, which name it, follow where no Russian form is made), and where the
// help is. UTF-8.
std::string ParseFailure(const CLI::App* app, const CLI::Error& e, const std::string& commands) {
  using norvik::cli::ToUtf8;
  const std::string what = e.what();
  const std::string name = e.get_name();
  std::string text;
  std::string extras = After(what, "The following argument was not expected: ");
  if (extras.empty()) extras = After(what, "The following arguments were not expected: ");
  if (!extras.empty()) {
    text = ToUtf8("лишний аргумент: ") + extras;
  } else if (name == "RequiredError") {
    if (what.starts_with("A subcommand"))
      text = ToUtf8("не указана команда (команды: ") + commands + ")";
    else if (const std::size_t at = what.rfind(" is required");
             at != std::string::npos && at + 12 == what.size())
      text = ToUtf8("не задан обязательный аргумент ") + what.substr(0, at);
    else
      text = ToUtf8("не хватает аргументов: ") + what;
  } else if (name == "ArgumentMismatch") {
    text = ToUtf8("не хватает значений: ") + what;
  } else if (name == "ConversionError") {
    const std::string detail = After(what, "Could not convert: ");
    text = ToUtf8("неверное значение ") + (detail.empty() ? what : detail);
  } else if (name == "ValidationError") {
    // "NAME: Value X not in range A to B", "NAME: X not in {A,B}", "NAME: other words"
    const std::size_t colon = what.find(": ");
    const std::string option = what.substr(0, colon);
    std::string rest = colon == std::string::npos ? std::string() : what.substr(colon + 2);
    if (rest.starts_with("Value ")) rest.erase(0, 6);
    if (const std::size_t at = rest.find(" not in range"); at != std::string::npos)
      text = ToUtf8("недопустимое значение ") + option + ": " + rest.substr(0, at) +
             ToUtf8(" (нужно неотрицательное число)");
    else if (const std::size_t in = rest.find(" not in {"); in != std::string::npos)
      text = ToUtf8("недопустимое значение ") + option + ": " + rest.substr(0, in) +
             ToUtf8(" (допустимы: ") + rest.substr(in + 9, rest.size() - in - 10) + ")";
    else
      text = ToUtf8("недопустимое значение ") + what;
  } else if (name == "FileError") {
    text = ToUtf8("нет такого файла: ") + what;
  } else {
    text = ToUtf8("ошибка в аргументах: ") + what;
  }
  // The command the arguments named, when the parser got as far.
  const std::vector<CLI::App*> chosen = app->get_subcommands();
  const std::string help = chosen.empty() ? std::string("norvik-cli --help")
                                          : "norvik-cli " + chosen.front()->get_name() + " --help";
  return "norvik-cli: " + text + ToUtf8("\nПодробнее: ") + help + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace norvik::cli;
  // A file size limit (ulimit -f) reached by a write is a full disk, not a crash: the
  // write fails with EFBIG and the run ends with its message, the records written whole.
  std::signal(SIGXFSZ, SIG_IGN);
  // The work runs in a child watched by this process: a crash inside the database engine
  // becomes a message and a status.
  if (const auto end = norvik::RunWatched()) {
    if (end->signal)
      std::fprintf(
          stderr, "%s",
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
  app.add_option("--db", env.db_override,
                 "Classifier database for this call (path, alias or host:path)");
  app.add_flag("--yes,-y", env.op.assume_yes, "Answer yes to confirmations");
  app.add_flag("--no-cache", env.no_cache,
               "Ask the database for every lookup (also NORVIK_LOOKUP_CACHE=off)");
  app.add_flag("--cache-stats", env.cache_stats, "Print what the lookup cache did on stderr");
  for (auto& [name, setup] : Commands()) setup(app, env);
  // --db and --yes may also follow a command and its arguments, and each command's help
  // shows them.
  for (CLI::App* cmd : app.get_subcommands({})) {
    cmd->fallthrough();
    if (!cmd->get_option_no_throw("--yes"))
      cmd->add_flag("--yes,-y", env.op.assume_yes, "Answer yes to confirmations");
    if (!cmd->get_option_no_throw("--db"))
      cmd->add_option("--db", env.db_override,
                      "Classifier database for this call (path, alias or host:path)");
  }
  std::string commands;
  for (CLI::App* cmd : app.get_subcommands({}))
    commands += (commands.empty() ? "" : ", ") + cmd->get_name();
  app.failure_message([commands](const CLI::App* failed, const CLI::Error& e) {
    return ParseFailure(failed, e, commands);
  });
  if (const std::string word = CommandWord(argc, argv); !word.empty()) {
    if (const std::string unknown = UnknownCommand(word, app); !unknown.empty()) {
      std::fputs(unknown.c_str(), stderr);
      return 1;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) { return app.exit(e); } catch (const std::exception& e) {
    env.op.EndProgress();
    std::fprintf(stderr, "norvik-cli: %s\n", ToUtf8(e.what()).c_str());
    return 1;
  }
  env.op.EndProgress();
  if (env.cache_stats) env.PrintCacheStats();
  return ExitStatus();
}
