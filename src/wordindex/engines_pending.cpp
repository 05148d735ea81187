// Placeholder until the word-index engines are in: both engines refuse to run.
#include <stdexcept>

#include "shell/session.h"

namespace norvik {

std::string Session::CorrectByWordIndex(std::string_view) {
  throw std::logic_error("the word-index engine is not available in this build");
}

std::string Session::CorrectStreet(TParsedAddress, std::string_view) {
  throw std::logic_error("the street engine is not available in this build");
}

}  // namespace norvik
