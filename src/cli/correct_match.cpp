#include "cli/correct_match.h"

#include <cstdio>
#include <string>

#include "batch/correct_commands.h"
#include "batch/run_frame.h"
#include "cli/exit_status.h"
#include "cli/line_loop.h"

namespace norvik::cli {

using batch::MatchReportLines;
using batch::SessionMatchIndex;
using batch::WithLeadingComma;

void CorrectOneByMatch(CliEnv& env, const std::string& utf8_text, bool log) {
  auto index = SessionMatchIndex(env.GetSession());
  const match::MatchResult r = match::MatchAddress(*index, ToCp1251(utf8_text));
  // The line `correct -` writes for it: mark, code, text.
  std::printf("%d\t%s\t%s\n", std::min(r.mark, 9), match::MatchCode(r).c_str(),
              ToUtf8(WithLeadingComma(r.text)).c_str());
  if (log)
    for (const std::string& line : MatchReportLines(r)) PrintLine(line);
  if (r.mark != 0) ExitStatus() = kLookAtItStatus;
}

namespace {

// A JSON string (UTF-8 text in, control characters escaped).
std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// The JSON line of an input line that could not be corrected.
std::string FailedJsonLine(long line_no, const std::string& why_cp1251) {
  return "{\"line\":" + std::to_string(line_no) + ",\"error\":" + JsonString(ToUtf8(why_cp1251)) + "}";
}

}  // namespace

void CorrectLinesByMatch(CliEnv& env, bool json) {
  auto index = SessionMatchIndex(env.GetSession());
  ForEachInputLine("corrected", [&](long, const std::string& line) {
    if (line.empty()) {
      std::printf(json ? "{}\n" : "\t\t\n");
      return;
    }
    const match::MatchResult r = match::MatchAddress(*index, line);
    if (json) {
      std::printf("%s\n", match::WriteMatchJson(r).c_str());
    } else {
      std::printf("%d\t%s\t%s\n", std::min(r.mark, 9), match::MatchCode(r).c_str(),
                  ToUtf8(WithLeadingComma(r.text)).c_str());
    }
  }, json ? FailedLineFn(FailedJsonLine) : nullptr);
}

}  // namespace norvik::cli
