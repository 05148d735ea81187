// The operator log: error lines and the counters the batch runs rely on.
#include <gtest/gtest.h>

#include "session/operator_log.h"

namespace norvik {
namespace {

// Pins down the layout of error lines and the way errors are counted when lines are not kept.
// FormatErrorLine pads the code to five columns and the line number to two, and the lines LogError
// stores have that same layout. FLogEnabled governs whether LogText and LogError keep their lines,
// while the error count and the first error code are updated either way.
TEST(OperatorLogFormat, ErrorLineColumns) {
  EXPECT_EQ(FormatErrorLine(4, 3, "Не найден объект \"X\",\"Г\""),
            "E     4 L 3: Не найден объект \"X\",\"Г\"");
  EXPECT_EQ(FormatErrorLine(8, 12, "x"), "E     8 L12: x");
  EXPECT_EQ(FormatErrorLine(1, 0, ""), "E     1 L 0: ");
}

// The widths are minimums: 123456 needs six columns and pushes the rest of the line to the right
// instead of being cut.
TEST(OperatorLogFormat, WiderNumbersAreWrittenInFull) {
  EXPECT_EQ(FormatErrorLine(123456, 0, "x"), "E 123456 L 0: x");
  EXPECT_EQ(FormatErrorLine(2, 123, "x"), "E     2 L123: x");
}

TEST(OperatorLog, EnabledLogKeepsLinesInOrder) {
  OperatorLog log;
  log.LogText("начало");
  log.LogError(2, 5, "тип");
  log.AddLine("инфо");
  EXPECT_EQ(log.FLog, (std::vector<std::string>{"начало", "E     2 L 5: тип", "инфо"}));
  EXPECT_EQ(log.FErrorCount, 1);
  EXPECT_EQ(log.FFirstError, 2);
}

TEST(OperatorLog, DisabledLogCountsErrorsButKeepsNoLines) {
  OperatorLog log;
  log.FLogEnabled = false;
  log.LogError(2, 1, "a");
  log.LogError(4, 2, "b");
  log.LogError(8, 3, "c");
  log.LogText("d");
  EXPECT_TRUE(log.FLog.empty());
  EXPECT_EQ(log.FErrorCount, 3);
  EXPECT_EQ(log.FFirstError, 2);
  log.AddLine("info");  // information lines go in whatever FLogEnabled says
  EXPECT_EQ(log.FLog, std::vector<std::string>{"info"});
}

// Zero also stands for "no error yet" in FFirstError, so code 0 is counted but leaves the place
// free for the 4 that follows.
TEST(OperatorLog, CodeZeroDoesNotOccupyTheFirstError) {
  OperatorLog log;
  log.LogError(0, 1, "a");
  EXPECT_EQ(log.FFirstError, 0);
  log.LogError(4, 2, "b");
  log.LogError(8, 3, "c");
  EXPECT_EQ(log.FFirstError, 4);
  EXPECT_EQ(log.FErrorCount, 3);
}

TEST(OperatorLog, ClearLogResetsLinesAndCounters) {
  OperatorLog log;
  log.FLogEnabled = false;
  log.LogError(4, 1, "a");
  log.AddLine("x");
  log.ClearLog();
  EXPECT_TRUE(log.FLog.empty());
  EXPECT_EQ(log.FErrorCount, 0);
  EXPECT_EQ(log.FFirstError, 0);
  EXPECT_FALSE(log.FLogEnabled);
  log.LogError(8, 1, "b");
  EXPECT_EQ(log.FFirstError, 8);
}

}  // namespace
}  // namespace norvik
