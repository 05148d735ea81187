// norvik-cli restore, list, search and fill-codes as a user runs them: what they print, and
// the message and status of input that names nothing or is not well formed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_file.h"
#include "cli_runner.h"
#include "sample_db.h"
#include "test_check_util.h"

namespace norvik::test {
namespace {

class RestoreCliTest : public SampleDb {};

// A case field's parts (¦ between them) as UTF-8; "\t" stands for a TAB.
std::vector<std::string> Parts(const std::string& field) {
  std::vector<std::string> parts = SplitExpected(field);
  for (std::string& p : parts) {
    for (size_t i; (i = p.find("\\t")) != std::string::npos;) p.replace(i, 2, "\t");
    p = U(p);
  }
  return parts;
}

TEST_F(RestoreCliTest, Cases) {
  for (const Case& c : LoadCases("cli/restore_cli.txt")) {
    SCOPED_TRACE(c.where() + " " + U(c[0]));
    std::vector<std::string> args = Parts(c[0]);
    if (c[0].empty()) args.clear();
    CliRun r = RunCli(args, "");
    EXPECT_EQ(r.status, std::stoi(c[1])) << r.err;
    std::vector<std::string> want;
    if (c[2] != "-") want = Parts(c[2]);
    // The blank line of a list is " " TAB "0"; its space is lost to the trimming, at the
    // start of a line or after the "level: " of fill-codes.
    for (std::string& l : want) {
      if (!l.empty() && l.front() == '\t') l.insert(l.begin(), ' ');
      if (size_t p = l.find(": \t"); p != std::string::npos) l.insert(p + 1, " ");
    }
    EXPECT_EQ(r.out, want);
    if (c[3] == "-")
      EXPECT_EQ(r.err, "");
    else
      EXPECT_NE(r.err.find(U(c[3])), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace norvik::test
