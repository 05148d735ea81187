/*
 * Runs a list of texts through one engine, on a pool of sessions or, with a single worker, on the
 * main session, and gathers the outcomes in input order.
 */
#include "jobs/correct_many.h"

#include <memory>

#include "jobs/session_pool.h"

namespace norvik::jobs {

std::vector<Outcome<Corrected>> CorrectMany(Session& main, Engine e,
                                            const std::vector<std::string>& texts, int jobs) {
  const int workers = JobCount(jobs, int64_t(texts.size()));
  std::shared_ptr<const match::MatchIndex> index;
  // Opened once before any worker starts; a non-null index also selects the match path in the
  // lambda below.
  if (e == Engine::kMatch) index = SessionMatchIndex(main);
  std::unique_ptr<SessionPool> pool;
  if (workers > 1)
    pool = std::make_unique<SessionPool>(
        SessionSource::Like(main), PoolOptions{.workers = workers, .connect = e != Engine::kMatch});
  std::vector<Outcome<Corrected>> answers;
  answers.reserve(texts.size());
  // Only pointers to the caller's strings are queued. The last argument is 16 for four workers and
  // 1 without a pool.
  InOrder<const std::string*, Corrected> in_order(
      pool.get(), &main,
      [e, index](Session& s, const std::string* const& text) {
        if (index) return CorrectByMatch(*index, *text);
        // A fresh context for each text keeps one address's codes out of the next.
        TParsedAddress context;
        return Correct(s, e, *text, context);
      },
      [&](const std::string* const&, Outcome<Corrected>& o) { answers.push_back(std::move(o)); },
      64, pool ? std::size_t(workers) * 4 : 1);
  for (const std::string& t : texts) in_order.Add(&t);
  in_order.Finish();
  return answers;
}

}  // namespace norvik::jobs
