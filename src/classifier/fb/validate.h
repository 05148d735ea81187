// The engine's own validation of a database file: every page, record and index is read
// and checked (the full validation of the service manager, without any repair).
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace norvik::fb {

struct ValidationResult {
  bool ok = true;  // no error reported
  // The validation stopped making progress (a damaged page can hold the engine's scan for
  // ever); set by a caller that runs the validation in a process of its own.
  bool stuck = false;
  std::vector<std::string> lines;  // what the validation reported, cp1251 as the engine wrote
};

// Validates the local database file path (UTF-8). An engine error while validating (a
// damaged page the scan cannot pass) counts as a failed validation, with its text as the
// last line; Error is thrown only when the validation cannot start. On a damaged database
// the engine may also hang or crash here: a caller that must survive that runs it in a
// process of its own. line (when given) receives each line as it comes.
ValidationResult ValidateDatabase(const std::string& path,
                                  const std::function<void(const std::string&)>& line = {});

}  // namespace norvik::fb
