// The options of `norvik-cli run` for list files (CSV, .xlsx) and result files.
#pragma once
#include <string>

#include <CLI/CLI.hpp>

#include "batch/list_file_run.h"

namespace norvik::cli {

struct ListArgs {
  std::string out;  // --out FILE
  std::string sheet;  // --sheet NAME
  std::string delimiter;  // --delimiter C ("tab" for a tab); empty: found in the file
  std::string encoding = "auto";
};

// Adds --out, --sheet, --delimiter and --encoding to cmd.
void AddListOptions(CLI::App& cmd, ListArgs& a);

// The list run's options for the file path given. Throws std::runtime_error for a
// delimiter that is not one character or an unknown encoding.
batch::ListRunOptions ListRunOptionsOf(const std::string& path, const ListArgs& a);

}  // namespace norvik::cli
