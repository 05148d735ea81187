// The vote tally of ChooseObject and the candidate test of a match entry.
#include "wordindex/word_match.h"

namespace norvik::wordindex {

bool TWordMatch::Holds(int32_t idn) const {
  for (int k = 0; k < CandCount && k < kMaxCands; ++k)
    if (Cands[k] == idn) return true;
  return false;
}

bool AddVote(TVoteTally& tally, int32_t idn) {
  for (int k = 0; k < tally.Count; ++k) {
    if (tally.Pairs[k].first == idn) {
      ++tally.Pairs[k].second;
      return true;
    }
  }
  if (tally.Count < kMaxVotes) tally.Pairs[tally.Count++] = {idn, 1};
  return false;
}

int32_t VoteCount(const TVoteTally& tally, int32_t idn) {
  for (int k = 0; k < tally.Count; ++k)
    if (tally.Pairs[k].first == idn) return tally.Pairs[k].second;
  return 0;
}

}  // namespace norvik::wordindex
