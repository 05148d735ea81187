// Many texts corrected at once on a pool of worker sessions, the answers in input order:
// for a front end that has a whole list in hand (a library call, a script's batch).
//
// Example:
//   std::vector<std::string> texts = ...;  // cp1251, prepared as Correct wants them
//   auto answers = jobs::CorrectMany(session, jobs::Engine::kMatch, texts, /*jobs=*/0);
//   for (auto& a : answers) Use(a.Value());  // Value() rethrows a text's failure
#pragma once
#include <string>
#include <vector>

#include "jobs/engine.h"
#include "jobs/in_order.h"
#include "session/session.h"

namespace norvik::jobs {

// Corrects every text with engine e (Correct, an all-zero context each) on up to jobs
// workers (JobCount: 0 is the cores) like main, and gives one outcome a text, in order:
// the answer, or the failure of that text. The match engine's workers share main's match
// index and connect to nothing; the others' connect (fb::Error when not even the first
// can; main itself is used when jobs is 1). Answers are the same for any jobs.
std::vector<Outcome<Corrected>> CorrectMany(Session& main, Engine e,
                                            const std::vector<std::string>& texts, int jobs = 0);

}  // namespace norvik::jobs
