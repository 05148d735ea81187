// norvik-cli's messages on its error paths: the status, a Russian fragment naming what the
// message is about, and no line of the program's own that an operator cannot read (one
// without a Cyrillic letter).
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "case_file.h"
#include "cli_runner.h"
#include "sample_db.h"
#include "test_check_util.h"

namespace norvik::test {
namespace {

class CliMessagesTest : public SampleDb {};

// True when the UTF-8 text holds a Cyrillic letter (U+0400..U+04FF: lead byte D0 or D1
// followed by a continuation byte).
bool HasCyrillic(const std::string& utf8) {
  for (std::size_t i = 0; i + 1 < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const unsigned char next = static_cast<unsigned char>(utf8[i + 1]);
    if ((c == 0xD0 || c == 0xD1) && (next & 0xC0) == 0x80) return true;
  }
  return false;
}

// The standard input column (cp1251) as UTF-8: "-" none; "\n" a line end, "\xHH" a byte
// as it is (for UTF-8 without a cp1251 form).
std::string Input(const std::string& field) {
  if (field == "-") return {};
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 1 < field.size() && field[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] == 'x') {
      out += static_cast<char>(std::strtol(field.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else {
      out += U(std::string(1, field[i]));
    }
  }
  return out;
}

// The lines of standard error the program writes as its own messages ("norvik-cli..."):
// the database engine's or a library's detail lines after them are not its words.
std::vector<std::string> OwnLines(const std::string& err) {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string l; std::getline(in, l);)
    if (l.rfind("norvik-cli", 0) == 0) lines.push_back(l);
  return lines;
}

TEST(CliMessages, CyrillicIsToldFromLatin) {
  EXPECT_TRUE(HasCyrillic(U("нет")));
  EXPECT_TRUE(HasCyrillic("x \xD1\x91"));  // ё
  EXPECT_FALSE(HasCyrillic("nothing done"));
  EXPECT_FALSE(HasCyrillic("character U+00E4 \xC3\xA4"));  // ä is Latin
}

TEST_F(CliMessagesTest, ErrorPathsSpeakRussian) {
  const std::vector<Case> cases = LoadCases("cli/cli_errors.txt");
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where() + " " + U(c[0]));
    std::vector<std::string> args;
    if (!c[0].empty())
      for (const std::string& a : SplitExpected(c[0])) args.push_back(U(a));
    const CliRun r = RunCli(args, Input(c[3]));
    EXPECT_EQ(r.status, std::stoi(c[1])) << r.err;
    EXPECT_NE(r.err.find(U(c[2])), std::string::npos) << r.err;
    const std::vector<std::string> own = OwnLines(r.err);
    EXPECT_FALSE(own.empty()) << r.err;
    for (const std::string& line : own) EXPECT_TRUE(HasCyrillic(line)) << line;
  }
}

}  // namespace
}  // namespace norvik::test
