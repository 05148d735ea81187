/*
 * Keeps the command list and the exit status as function-local statics, so a Registrar in another
 * file can append during static initialization in whatever order.
 */
#include "cli/command_registry.h"

namespace norvik::cli {

std::vector<std::pair<std::string, CommandSetup>>& Commands() {
  static std::vector<std::pair<std::string, CommandSetup>> commands;
  return commands;
}

Registrar::Registrar(std::string name, CommandSetup setup) {
  Commands().emplace_back(std::move(name), std::move(setup));
}

int& ExitStatus() {
  static int status = 0;
  return status;
}

}  // namespace norvik::cli
