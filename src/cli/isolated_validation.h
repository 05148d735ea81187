// The engine's validation of a database file run in a process of its own (norvik-cli
// summary --validation-only), so that a validation the damaged file makes hang or crash
// ends as a failed validation instead of taking the command with it.
#pragma once
#include <string>

#include "classifier/fb/validate.h"

namespace norvik::cli {

// Validates path (UTF-8) in a child norvik-cli. A child that reports nothing for
// stall_seconds (0: 30 s and one more per 4 MB of the file) is killed and the validation
// counts as failed (stuck); so does a child that ends by a signal or a crash status.
fb::ValidationResult ValidateInChild(const std::string& path, int stall_seconds = 0);

}  // namespace norvik::cli
