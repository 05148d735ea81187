// The operator log: what an engine did and the errors it found, with their counters.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace norvik {

// The codes of the error lines: what kind of fault an engine found. FFirstError keeps the
// first of them; callers test it against these names.
enum LogErrorCode : int32_t {
  kErrorName = 1,  // a word or a name: not found, or replaced by another
  kErrorType = 2,  // a type word: not found, replaced or inserted
  kErrorObject = 4,  // an object: no codes found for it
  kErrorConflict = 8,  // conflicting, ambiguous or surplus data
};

// Owned by the session. Lines are cp1251 text; every engine starts with ClearLog.
struct OperatorLog {
  std::vector<std::string> FLog;  // lines of the last engine call
  bool FLogEnabled = true;  // false in batch runs: error lines are counted, not kept
  int32_t FErrorCount = 0;  // errors logged since the last ClearLog
  int32_t FFirstError = 0;  // code of the first error since ClearLog, 0 when none

  // Empties FLog; FFirstError and FErrorCount := 0.
  void ClearLog();
  // Counts one error; adds "E %5d L%2d: %s" when FLogEnabled; the first non-zero code
  // is kept in FFirstError (a code of 0 does not occupy it).
  void LogError(int32_t code, int32_t place, std::string_view text);
  // Adds text when FLogEnabled; counts nothing.
  void LogText(std::string_view text);
  // Adds text whatever FLogEnabled says (the engines' information lines).
  void AddLine(std::string_view text) { FLog.emplace_back(text); }
};

// The error line "E %5d L%2d: %s".
std::string FormatErrorLine(int32_t code, int32_t place, std::string_view text);

}  // namespace norvik
