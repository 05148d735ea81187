// norvik-cli correct: one address, or one address a line from stdin as the batch
// correction writes it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "sample_db.h"
#include "test_check_util.h"
#include "text/utf8_cp1251.h"

namespace norvik::test {
namespace {

// cp1251 literal -> UTF-8 command-line text.
std::string Arg(const char* cp1251) { return Cp1251ToUtf8(cp1251); }

class CorrectCliTest : public SampleDb {};

TEST_F(CorrectCliTest, OneAddressPrintsTheCorrectedText) {
  CliRun r = RunCli({"correct", "--engine", "context", Arg("г муром ул мечникова дом 5")}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.size(), 1u) << r.err;
  EXPECT_EQ(r.out[0], Arg("МУРОМ Г,МЕЧНИКОВА УЛ,Д 5"));

  r = RunCli({"correct", "--engine", "free", Arg("г муром ул мечникова дом 5")}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.size(), 1u);
  EXPECT_EQ(r.out[0], Arg("МУРОМ Г,МЕЧНИКОВА УЛ,Д 5"));
}

TEST_F(CorrectCliTest, LogPrintsTheEngineLines) {
  CliRun r = RunCli({"correct", "--engine", "context", "--log", Arg("муром жж мечникова")}, "");
  EXPECT_EQ(r.status, 3) << r.err;  // "ЖЖ" is left over: look at it
  // The result, then the log: the context engine's word list line first.
  std::vector<std::string> want = {Arg("МУРОМ Г,ЖЖ,МЕЧНИКОВА УЛ"), Arg("МУРОМ ЖЖ МЕЧНИКОВА"),
                                   Arg("E     2 L 1:  Вставка типа \"Г\""),
                                   Arg("есть неопознанный остаток ЖЖ"),
                                   Arg("E     2 L 3:  Вставка типа \"УЛ\"")};
  EXPECT_EQ(r.out, want);
}

// --codes gives the context as the code boxes do (an empty item is -1) and prints the
// codes the engine left in it.
TEST_F(CorrectCliTest, CodesAreTheContextAndComeBack) {
  CliRun r =
      RunCli({"correct", "--engine", "context", "--codes", "33,,,,", Arg("муром мечникова")}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.size(), 2u) << r.err;
  EXPECT_EQ(r.out[0], Arg("МУРОМ Г,МЕЧНИКОВА УЛ"));
  EXPECT_EQ(r.out[1], "codes: 33,0,5,0,16");

  // A region context the town is not in: nothing found, the codes as given.
  r = RunCli({"correct", "--engine", "context", "--codes", "37,0,0,0,0", Arg("муром")}, "");
  EXPECT_EQ(r.status, 3) << r.err;  // nothing found: look at it
  ASSERT_EQ(r.out.size(), 2u);
  EXPECT_EQ(r.out[0], Arg("МУРОМ"));
  EXPECT_EQ(r.out[1], "codes: 37,0,0,0,0");

  // All boxes empty: every code starts at -1.
  r = RunCli({"correct", "--engine", "context", "--codes", "", Arg("жж")}, "");
  EXPECT_EQ(r.status, 3) << r.err;
  ASSERT_EQ(r.out.size(), 2u);
  EXPECT_EQ(r.out[1], "codes: ,,,,");

  // The free engine takes no context: the codes it found.
  r = RunCli({"correct", "--engine", "free", "--codes", "37,0,0,0,0", Arg("муром мечникова")}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.size(), 2u);
  EXPECT_EQ(r.out[0], Arg("МУРОМ Г,МЕЧНИКОВА УЛ"));
  EXPECT_EQ(r.out[1], "codes: 33,0,5,0,");

  r = RunCli({"correct", "--engine", "context", "--codes", "33,x", Arg("муром")}, "");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("--codes"), std::string::npos) << r.err;
  r = RunCli({"correct", "--engine", "context", "--codes", "1,2,3,4,5,6", Arg("муром")}, "");
  EXPECT_NE(r.status, 0);
}

TEST_F(CorrectCliTest, LinesAreWrittenAsTheBatchCorrectionWritesThem) {
  const std::vector<std::string> lines = {Arg("г муром ул ленина д 5 кв 3"),
                                          Arg("601240 лакинск лесная 22-1"), Arg("муром небывалая"),
                                          Arg("ЗЕЛЕНОГРАД Г")};
  std::string input;
  for (const std::string& l : lines) input += l + "\n";
  CliRun r = RunCli({"correct", "--engine", "context", "-"}, input);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.size(), lines.size()) << r.err;
  // A checked address is written in the classifier's form; one with errors as the engine
  // left it.
  const std::vector<std::string> want = {
      Arg("0\t330000050000012\t,602267,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,ЛЕНИНА УЛ,Д 5,,К 3"),
      Arg("0\t330130020000005\t,601240,ВЛАДИМИРСКАЯ ОБЛ,СОБИНСКИЙ Р-Н,ЛАКИНСК Г,,ЛЕСНАЯ УЛ,22,,1"),
      Arg("1\t330000050000000\t,МУРОМ Г,НЕБЫВАЛАЯ"),
      Arg("0\t770000020000000\t,124460,МОСКВА Г,,ЗЕЛЕНОГРАД Г,,,,,")};
  EXPECT_EQ(r.out, want);

  r = RunCli({"correct", "--engine", "free", "-"}, input);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, want);
}

TEST_F(CorrectCliTest, ABadLineIsReportedAndTheRunGoesOn) {
  const std::string snowman = "\xE2\x98\x83";  // U+2603, no cp1251 form
  std::string input =
      Arg("муром") + "\n" + snowman + Arg(" муром") + "\n\n" + Arg("ковров") + "\r\n";
  CliRun r = RunCli({"correct", "--engine", "context", "-"}, input);
  EXPECT_NE(r.status, 0);
  ASSERT_EQ(r.out.size(), 4u) << r.err;
  EXPECT_EQ(r.out[0], Arg("0\t330000050000000\t,602200,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,,,,"));
  EXPECT_EQ(r.out[1], "-1\t\t");
  EXPECT_EQ(r.out[2], "\t\t");  // an empty line is left empty
  EXPECT_EQ(r.out[3], Arg("0\t330000030000000\t,601900,ВЛАДИМИРСКАЯ ОБЛ,,КОВРОВ Г,,,,,"));
  EXPECT_NE(r.err.find(Arg("строка 2: не исправлена")), std::string::npos) << r.err;
}

TEST_F(CorrectCliTest, CodesColumnInLineMode) {
  CliRun r = RunCli({"correct", "--engine", "context", "--codes", "33,0,0,0,0", "-"},
                    Arg("муром мечникова") + "\n");
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.size(), 1u);
  EXPECT_EQ(r.out[0].substr(r.out[0].rfind('\t') + 1), "33,0,5,0,16");
}

}  // namespace
}  // namespace norvik::test
