// The commands of norvik-cli, each registered by its own file, and the exit status they
// set.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

namespace norvik::cli {

struct CliEnv;

// A command registers itself with a static Registrar in its own file:
//   static Registrar reg{"check", [](CLI::App& app, CliEnv& env) { ... }};
// The callback adds its subcommand (with app.add_subcommand) and sets its callback.
using CommandSetup = std::function<void(CLI::App&, CliEnv&)>;
struct Registrar {
  Registrar(std::string name, CommandSetup setup);
};
std::vector<std::pair<std::string, CommandSetup>>& Commands();

// Exit status a command's callback sets (0 when everything was processed).
int& ExitStatus();

}  // namespace norvik::cli
