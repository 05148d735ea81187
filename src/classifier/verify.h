// Verification of a classifier database: the engine's own validation of every page and
// index, then the content checksum the importer stored compared with the one computed
// from the rows now.
#pragma once
#include <string>
#include <vector>

#include <functional>

#include "classifier/fb/connection.h"
#include "classifier/fb/validate.h"

namespace norvik::classifier {

struct VerifyReport {
  bool validated = false;  // the engine's validation ran (local files only)
  bool validation_ok = true;
  std::vector<std::string> validation_lines;  // the engine's report when it found errors
  bool checksum_stored = false;
  bool checksum_ok = false;  // stored and equal
  std::string stored, computed;  // hex
  bool Ok() const { return validation_ok && checksum_ok; }
  // The report as lines for the operator (cp1251).
  std::vector<std::string> Lines(const std::string& name) const;
};

// Runs the engine's validation of a local database file (fb::ValidateDatabase, or the
// same in a process of its own).
using Validator = std::function<fb::ValidationResult(const std::string& path)>;

// Verifies the database params name (a local file is validated first, by validate or
// in-process when none is given; a server database gets the checksum comparison only).
// The checksum is computed only when the validation passed. Throws fb::Error when the
// database cannot be opened; a Fault while reading it leaves as such.
// computed: when given, the checksum the caller computed from the rows of this database
// (its importer, a moment ago), taken instead of reading every row again.
VerifyReport VerifyClassifier(const fb::ConnectParams& params, const Validator& validate = {},
                              const std::string* computed = nullptr);

}  // namespace norvik::classifier
