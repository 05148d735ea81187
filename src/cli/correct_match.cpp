#include "cli/correct_match.h"

#include <algorithm>
#include <memory>

#include "batch/correct_commands.h"
#include "cli/line_loop.h"
#include "jobs/engine.h"

namespace norvik::cli {

void CorrectOneByMatch(CliEnv& env, const std::string& utf8_text, bool log) {
  auto index = jobs::SessionMatchIndex(env.GetSession());
  const jobs::Corrected c = jobs::CorrectByMatch(*index, ToCp1251(utf8_text));
  PrintLine(c.text);
  if (log)
    for (const std::string& line : batch::MatchReportLines(*c.match)) PrintLine(line);
}

void CorrectLinesByMatch(CliEnv& env, bool json, int jobs) {
  Session& s = env.GetSession();
  std::shared_ptr<const match::MatchIndex> index = jobs::SessionMatchIndex(s);
  // The workers share the one index and read no database: their sessions stay unconnected.
  ForEachInputLineInJobs("corrected", s, jobs, [index, json](Session&, long, const std::string& line) {
    LineOutput o;
    if (line.empty()) {
      o.out = json ? "{}\n" : "\t\t\n";
      return o;
    }
    const jobs::Corrected c = jobs::CorrectByMatch(*index, line);
    if (json) {
      o.out = match::WriteMatchJson(*c.match) + "\n";
    } else {
      o.out = std::to_string(std::min(c.mark, 9)) + "\t" + c.code + "\t" + ToUtf8(c.text) + "\n";
    }
    return o;
  }, /*connect=*/false);
}

}  // namespace norvik::cli
