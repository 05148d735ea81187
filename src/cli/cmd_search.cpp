// norvik-cli search TEXT: "Объекты", the classifier objects whose names start with a text.
//
//   search "[REGION,]NAME"
//     NAME is searched as typed (the classifier's names are upper case), any character in
//     it literally; a REGION code before the first comma keeps the search within that
//     region (0: everywhere). Only 40 characters after that comma are searched.
//
//   Prints the heading "Поиск имени " TEXT, then one line a found object, at most 100:
//   NAME " " region ", " district ", " town ", " locality ", " street. A region part that
//   is not an integer (an empty one too) ends the command with a message and a non-zero
//   status; a database fault leaves the heading alone.
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_env.h"
#include "cli/line_loop.h"
#include "restore/object_search.h"

namespace norvik::cli {

namespace {

Registrar reg{"search", [](CLI::App& app, CliEnv& env) {
  auto* cmd = app.add_subcommand("search", "List classifier objects by the beginning of their name");
  auto text = std::make_shared<std::string>();
  cmd->add_option("TEXT", *text, "[REGION,]NAME")->required();
  cmd->callback([&env, text] {
    std::vector<std::string> memo;
    restore::btnObjectListClick(env.GetSession(), ToCp1251(*text), memo);
    for (const std::string& line : memo) PrintLine(line);
  });
}};

}  // namespace

}  // namespace norvik::cli
