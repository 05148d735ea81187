// norvik-cli search TEXT: "Объекты", the classifier objects whose names start with a text.
//
//   search "[REGION,]NAME"
//     NAME is searched as typed (the classifier's names are upper case), any character in
//     it literally; a REGION code before the first comma keeps the search within that
//     region (0: everywhere). Only 40 characters after that comma are searched.
//
//   Prints the heading "Поиск имени " TEXT, then one line a found object, at most 100:
//   NAME " " region ", " district ", " town ", " locality ", " street. Ends with a message
//   and a non-zero status when NAME is empty, when the region part is not an integer (an
//   empty one too; nothing printed), and, after the heading, when nothing was found (a
//   database fault looks the same: the search keeps its faults to itself).
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/cli_env.h"
#include "cli/line_loop.h"
#include "restore/code_text.h"
#include "restore/object_search.h"

namespace norvik::cli {

namespace {

Registrar reg{
    "search", [](CLI::App& app, CliEnv& env) {
      auto* cmd =
          app.add_subcommand("search", "List classifier objects by the beginning of their name");
      auto text = std::make_shared<std::string>();
      cmd->add_option("TEXT", *text, "[REGION,]NAME")->required();
      cmd->callback([&env, text] {
        const std::string box = ToCp1251(*text);
        restore::TObjectSearchText search;
        try {
          search = restore::SplitSearchText(box);
        } catch (const restore::NotAnInteger&) {
          throw std::runtime_error("search \"REGION,NAME\": код региона \"" +
                                   box.substr(0, box.find(',')) + "\" - не целое число");
        }
        if (search.Name.empty()) throw std::runtime_error("search \"[REGION,]NAME\": имя пусто");
        std::vector<std::string> memo;
        restore::btnObjectListClick(env.GetSession(), box, memo);
        for (const std::string& line : memo) PrintLine(line);
        if (memo.size() <= 1) {
          std::fprintf(stderr, "%s\n",
                       ToUtf8("norvik-cli: в классификаторе " + env.GetSession().settings.DBName +
                              " нет объекта, имя которого начинается с \"" + search.Name + "\"")
                           .c_str());
          ExitStatus() = 1;
        }
      });
    }};

}  // namespace

}  // namespace norvik::cli
