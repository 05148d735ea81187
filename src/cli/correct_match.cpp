#include "cli/correct_match.h"

#include <algorithm>
#include <cstdio>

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

void CorrectLinesByMatch(CliEnv& env, bool json) {
  auto index = jobs::SessionMatchIndex(env.GetSession());
  // The address register's ids (fias_id ...) when the classifier came from import-gar.
  std::optional<classifier::GarLookup> gar;
  if (json) gar.emplace(env.GetSession().Cls().Connection());
  ForEachInputLine("corrected", [&](long, const std::string& line) {
    if (line.empty()) {
      std::printf(json ? "{}\n" : "\t\t\n");
      return;
    }
    const jobs::Corrected c = jobs::CorrectByMatch(*index, line);
    if (json) {
      std::printf("%s\n", gar->AddToJson(match::WriteMatchJson(*c.match)).c_str());
    } else {
      std::printf("%d\t%s\t%s\n", std::min(c.mark, 9), c.code.c_str(), ToUtf8(c.text).c_str());
    }
  });
}

}  // namespace norvik::cli
