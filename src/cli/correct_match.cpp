#include "cli/correct_match.h"

#include <cstdio>

#include "batch/correct_commands.h"
#include "batch/run_frame.h"
#include "classifier/gar/gar_lookup.h"
#include "cli/line_loop.h"

namespace norvik::cli {

using batch::MatchReportLines;
using batch::SessionMatchIndex;
using batch::WithLeadingComma;

void CorrectOneByMatch(CliEnv& env, const std::string& utf8_text, bool log) {
  auto index = SessionMatchIndex(env.GetSession());
  const match::MatchResult r = match::MatchAddress(*index, ToCp1251(utf8_text));
  PrintLine(WithLeadingComma(r.text));
  if (log)
    for (const std::string& line : MatchReportLines(r)) PrintLine(line);
}

void CorrectLinesByMatch(CliEnv& env, bool json) {
  auto index = SessionMatchIndex(env.GetSession());
  // The address register's ids (fias_id ...) when the classifier came from import-gar.
  std::optional<classifier::GarLookup> gar;
  if (json) gar.emplace(env.GetSession().Cls().Connection());
  ForEachInputLine("corrected", [&](long, const std::string& line) {
    if (line.empty()) {
      std::printf(json ? "{}\n" : "\t\t\n");
      return;
    }
    const match::MatchResult r = match::MatchAddress(*index, line);
    if (json) {
      std::printf("%s\n", gar->AddToJson(match::WriteMatchJson(r)).c_str());
    } else {
      std::printf("%d\t%s\t%s\n", std::min(r.mark, 9), match::MatchCode(r).c_str(),
                  ToUtf8(WithLeadingComma(r.text)).c_str());
    }
  });
}

}  // namespace norvik::cli
