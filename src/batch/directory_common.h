// What the settlement and street runs share: their prompt, end message and shape.
// Internal to src/batch.
#pragma once
#include <string>

#include <fmt/format.h>

#include "batch/plural.h"
#include "batch/run_frame.h"

namespace norvik::batch::directory {

// The one confirmation of "Set NSP" and "Set ULC".
inline constexpr const char* kDirectoryPrompt = "Начать коррекцию справочника н/пунктов ?";

// "Обработано p записей из n, найдено e ошибок".
inline std::string ProcessedOfVisited(const RunCounters& c) {
  return fmt::format("{}{} из {}, {}{}", Plural(c.p, "Обработана ", "Обработаны ", "Обработано "),
                     Records(c.p), c.n, Plural(c.e, "найдена ", "найдены ", "найдено "),
                     Counted(c.e, "ошибка", "ошибки", "ошибок"));
}

// Set NSP (counted before the progress test) and Set ULC (counted first): progress every
// 10th record showing the errors, the hourglass, the table closed at the end.
inline RunShape SettlementRunShape(bool count_first) {
  RunShape sh;
  sh.prompt = kDirectoryPrompt;
  sh.period = 10;
  sh.count_first = count_first;
  sh.shown = ProgressCounter::kErrors;
  sh.busy_cursor = true;
  sh.table_end = TableEnd::kClose;
  return sh;
}

}  // namespace norvik::batch::directory
