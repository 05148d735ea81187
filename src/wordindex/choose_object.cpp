// The vote of a pass: every candidate of every token of the range counts once, and the
// deciding token's best-voted candidate is the object.
#include "wordindex/word_match.h"

namespace norvik::wordindex {

int WordMatcher::ChooseObject(int first, int last) {
  TVoteTally tally;
  for (int p = first; p <= last; ++p) {
    const TWordMatch& m = M[p];
    for (int k = 0; k < m.CandCount; ++k) AddVote(tally, m.Cands[k]);
  }
  IDN = -1;

  int d = first;
  while (d <= last && M[d].CandCount <= 0 && M[d].WordNameIdn <= 0) ++d;
  if (d > last) return -1;

  const TWordMatch& decider = M[d];
  if (decider.CandCount <= 0) {
    // A name that is exactly this word; nothing else is taken with it.
    IDN = decider.WordNameIdn;
    return d;
  }
  // In candidate order; a later candidate wins only with strictly more votes.
  IDN = decider.Cands[0];
  int32_t best = VoteCount(tally, IDN);
  for (int k = 1; k < decider.CandCount; ++k) {
    int32_t votes = VoteCount(tally, decider.Cands[k]);
    if (votes > best) {
      best = votes;
      IDN = decider.Cands[k];
    }
  }

  int end = d;
  for (int j = d + 1; j <= last; ++j) {
    if (M[j].Holds(IDN)) {
      M[j].Consume();
      end = j;
    }
  }
  return end;
}

}  // namespace norvik::wordindex
