#include "cli/correct_match.h"

#include <algorithm>
#include <memory>

#include "batch/correct_commands.h"
#include "classifier/gar/gar_lookup.h"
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
  // The address register's ids (fias_id ...) when the classifier came from import-gar: the
  // workers then connect, each reading them on its own connection. Otherwise they share the
  // one index and read no database: their sessions stay unconnected.
  const bool gar = json && classifier::GarLookup(s.Cls().Connection()).Available();
  ForEachInputLineInJobs("corrected", s, jobs, [index, json, gar](Session& w, long, const std::string& line) {
    LineOutput o;
    if (line.empty()) {
      o.out = json ? "{}\n" : "\t\t\n";
      return o;
    }
    const jobs::Corrected c = jobs::CorrectByMatch(*index, line);
    if (json) {
      o.out = match::WriteMatchJson(*c.match);
      // (The lookups' statements stay prepared in the connection's cache from line to line.)
      if (gar) o.out = classifier::GarLookup(w.Cls().Connection()).AddToJson(o.out);
      o.out += "\n";
    } else {
      o.out = std::to_string(std::min(c.mark, 9)) + "\t" + c.code + "\t" + ToUtf8(c.text) + "\n";
    }
    return o;
  }, /*connect=*/gar);
}

}  // namespace norvik::cli
