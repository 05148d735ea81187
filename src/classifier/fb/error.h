// Database faults: one exception type carrying a message fit for the operator.
#pragma once
#include <stdexcept>
#include <string>

namespace norvik::fb {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace norvik::fb
