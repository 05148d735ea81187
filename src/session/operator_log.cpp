/*
 * Keeps an engine's log lines and its error counters, which go on counting while FLogEnabled is
 * false.
 */
#include "session/operator_log.h"

#include <fmt/format.h>

namespace norvik {

void OperatorLog::ClearLog() {
  FLog.clear();
  FFirstError = 0;
  FErrorCount = 0;
}

void OperatorLog::LogError(int32_t code, int32_t place, std::string_view text) {
  ++FErrorCount;
  if (FLogEnabled) FLog.push_back(FormatErrorLine(code, place, text));
  if (FFirstError == 0) FFirstError = code;
}

void OperatorLog::LogText(std::string_view text) {
  if (FLogEnabled) FLog.emplace_back(text);
}

// Code 2 at place 7 with text "x" gives "E     2 L 7: x".
std::string FormatErrorLine(int32_t code, int32_t place, std::string_view text) {
  // Widths are minimums: a longer number is written in full.
  return fmt::format("E {:5d} L{:2d}: {}", code, place, text);
}

}  // namespace norvik
