/*
 * Words the count of cancelled records and the first failure as one operator message.
 */
#include "batch/guarded_failures.h"

#include <fmt/format.h>

#include "session/operator.h"

namespace norvik::batch {

std::string GuardedFailures::Text() const {
  if (count_ == 0) return {};
  return fmt::format("Из-за сбоя не обработано записей: {} (первый сбой: {})", count_, first_);
}

// ReportFailuresAtEnd calls this from its destructor, so nothing may escape.
void GuardedFailures::Report(Operator& op) const noexcept {
  if (count_ == 0) return;
  try {
    op.Message(Text());
  } catch (...) {
  }
}

}  // namespace norvik::batch
