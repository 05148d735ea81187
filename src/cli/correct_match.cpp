#include "cli/correct_match.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "batch/correct_commands.h"
#include "classifier/gar/gar_lookup.h"
#include "cli/exit_status.h"
#include "cli/line_loop.h"
#include "jobs/engine.h"

namespace norvik::cli {

void CorrectOneByMatch(CliEnv& env, const std::string& utf8_text, bool log) {
  auto index = jobs::SessionMatchIndex(env.GetSession());
  const jobs::Corrected c = jobs::CorrectByMatch(*index, ToCp1251(utf8_text));
  // The line `correct -` writes for it: mark, code, text.
  std::printf("%d\t%s\t%s\n", std::min(c.mark, 9), c.code.c_str(), ToUtf8(c.text).c_str());
  if (log)
    for (const std::string& line : batch::MatchReportLines(*c.match)) PrintLine(line);
  if (c.mark != 0) ExitStatus() = kLookAtItStatus;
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
  return "{\"line\":" + std::to_string(line_no) + ",\"error\":" + JsonString(ToUtf8(why_cp1251)) +
         "}";
}

}  // namespace

void CorrectLinesByMatch(CliEnv& env, bool json, int jobs) {
  Session& s = env.GetSession();
  std::shared_ptr<const match::MatchIndex> index = jobs::SessionMatchIndex(s);
  // The address register's ids (fias_id ...) when the classifier came from import-gar: the
  // workers then connect, each reading them on its own connection. Otherwise they share the
  // one index and read no database: their sessions stay unconnected.
  const bool gar = json && classifier::GarLookup(s.Cls().Connection()).Available();
  ForEachInputLineInJobs(
      "исправлен", s, jobs,
      [index, json, gar](Session& w, long, const std::string& line) {
        LineOutput o;
        if (line.empty()) {
          o.out = json ? "{}\n" : "\t\t\n";
          return o;
        }
        const jobs::Corrected c = jobs::CorrectByMatch(*index, line);
        if (json) {
          o.out = match::WriteMatchJson(*c.match);
          // (The lookups' statements stay prepared in the connection's cache from line to
          // line.)
          if (gar) o.out = classifier::GarLookup(w.Cls().Connection()).AddToJson(o.out);
          o.out += "\n";
        } else {
          o.out =
              std::to_string(std::min(c.mark, 9)) + "\t" + c.code + "\t" + ToUtf8(c.text) + "\n";
        }
        return o;
      },
      /*connect=*/gar, json ? FailedLineFn(FailedJsonLine) : nullptr);
}

}  // namespace norvik::cli
