// norvik-cli correct with the match engine (the default engine of correct).
#pragma once
#include <string>

#include "cli/cli_env.h"
#include "match/match.h"

namespace norvik::cli {

// correct TEXT: the address text (leading comma) and, with log, the doubts.
void CorrectOneByMatch(CliEnv& env, const std::string& utf8_text, bool log);

// correct -: one line per input line, "<mark> TAB <15-digit code> TAB <text>", or with
// json one JSON object. An empty line gives an empty output line. jobs: workers at once
// (ForEachInputLineInJobs), the output in input order and the same for any number.
void CorrectLinesByMatch(CliEnv& env, bool json, int jobs);

}  // namespace norvik::cli
