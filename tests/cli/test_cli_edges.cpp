// The command line as a new user meets it: one-shot correct and check print what their
// line modes print and tell "sure" (status 0) from "look at it" (status 3); a mistyped
// command is named with the near one; every command's help shows --yes; run divide says
// that it has no match engine rather than using another one quietly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_runner.h"
#include "dbf_fixture.h"
#include "text/utf8_cp1251.h"

namespace norvik::test {
namespace {

std::string U(const std::string& cp1251) { return Cp1251ToUtf8(cp1251); }

// One address at a time: the line `correct -` and `check -` give it, and the status.
TEST(CliEdges, OneShotCorrectPrintsTheLineModesLineAndItsStatusTellsSureFromNot) {
  struct Case {
    const char* text;  // cp1251
    int status;
  };
  const std::vector<Case> cases = {
      {"ул. Гагарина, д.5, корп. 2, г. Александров, Владимирская обл", 0},
      {"город муром улица куликоова дом 59", 0},  // a typing mistake the engine is sure of
      {"Бутылицы", 3},  // two places of that name: ambiguous
      {"Пятигорск, ул. Калинина 67", 3},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CliRun one = RunCli({"correct", U(c.text)}, "");
    const CliRun lines = RunCli({"correct", "-"}, U(c.text) + "\n");
    EXPECT_EQ(one.status, c.status) << one.err;
    ASSERT_EQ(one.out.size(), 1u) << one.err;
    ASSERT_EQ(lines.out.size(), 1u) << lines.err;
    EXPECT_EQ(one.out[0], lines.out[0]);
    EXPECT_EQ(one.out[0].rfind(c.status == 0 ? "0\t" : "", 0), 0u) << one.out[0];
  }
  const CliRun sure =
      RunCli({"correct", U("ул. Гагарина, д.5, корп. 2, г. Александров, Владимирская обл")}, "");
  ASSERT_EQ(sure.out.size(), 1u);
  EXPECT_EQ(sure.out[0], U("0\t330010010000002\t,601650,ВЛАДИМИРСКАЯ ОБЛ,АЛЕКСАНДРОВСКИЙ Р-Н,"
                           "АЛЕКСАНДРОВ Г,,ГАГАРИНА УЛ,5,КОРП 2,"));
}

TEST(CliEdges, CheckExitsWithThreeWhenItFindsErrors) {
  const CliRun good = RunCli(
      {"check", U(",601650,ВЛАДИМИРСКАЯ ОБЛ,АЛЕКСАНДРОВСКИЙ Р-Н,АЛЕКСАНДРОВ Г,,ГАГАРИНА УЛ,5,,2")},
      "");
  EXPECT_EQ(good.status, 0) << good.err;
  const CliRun bad = RunCli({"check", U(",601650,ВЛАДИМИРСКАЯ ОБЛ,,МУРМ Г,,ГАГАРИНА УЛ,5,,2")}, "");
  EXPECT_EQ(bad.status, 3) << bad.err;
  ASSERT_FALSE(bad.out.empty());
  bool counted = false;
  for (const std::string& l : bad.out) counted = counted || l == U("Обнаружено ошибок: 1");
  EXPECT_TRUE(counted);
}

TEST(CliEdges, AMistypedCommandIsNamedWithTheNearOne) {
  const CliRun r = RunCli({"corect", "x"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err.rfind(U("norvik-cli: нет команды \"corect\"; может быть, correct? (команды: "), 0), 0u)
      << r.err;
  const CliRun far = RunCli({"zzzzzz"}, "");
  EXPECT_EQ(far.status, 1);
  EXPECT_EQ(far.err.rfind(U("norvik-cli: нет команды \"zzzzzz\" (команды: "), 0), 0u) << far.err;
  EXPECT_NE(far.err.find("correct"), std::string::npos) << far.err;
}

TEST(CliEdges, EveryCommandsHelpShowsYes) {
  const std::vector<std::string> commands = {"run",  "correct", "check",   "export", "import",
                                             "list", "restore", "summary", "sql"};
  ASSERT_FALSE(commands.empty());
  for (const std::string& c : commands) {
    SCOPED_TRACE(c);
    const CliRun r = RunCli({c, "--help"}, "");
    EXPECT_EQ(r.status, 0) << r.err;
    bool yes = false;
    for (const std::string& l : r.out) yes = yes || l.find("--yes") != std::string::npos;
    EXPECT_TRUE(yes);
  }
}

TEST(CliEdges, RunDivideRefusesTheMatchEngine) {
  const std::string table = TempTablePath("divide-match");
  WriteTable(table, {CharField("ADRFACT", 120), NumField("MARK", 1), CharField("FREGN", 40)},
             {{"муром г, ленина ул"}});
  const std::string before = Slurp(table);
  const CliRun r = RunCli({"run", "divide", table, "--engine", "match", "--yes"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(U("--engine match: только для run correct")), std::string::npos) << r.err;
  EXPECT_EQ(Slurp(table), before);
  std::filesystem::remove(table);
}

}  // namespace
}  // namespace norvik::test
