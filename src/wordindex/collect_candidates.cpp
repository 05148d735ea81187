// Candidates of the name tokens: the objects whose names hold the token's word together
// with another word of the range (or an adjective's one-letter form), else those that
// hold the word alone; and the object named by exactly that word.
#include <string>

#include "text/text_routines.h"
#include "wordindex/word_match.h"

namespace norvik::wordindex {

WordMatcher::WordMatcher(Session& session, MatchVariant variant, const TParsedAddress& context,
                         const TKladrCodes& base, MatchSteps& steps)
    : Context(context),
      Base(base),
      s_(session),
      cls_(session.Cls()),
      variant_(variant),
      steps_(steps) {}

void WordMatcher::FillWordIds(int first, int last) {
  for (int p = first; p <= last; ++p) M[p].IDW = cls_.FindWord(Text(p));
}

void WordMatcher::TakeCandidates(TWordMatch& m) {
  fb::Query& q = cls_.qNAME();
  m.CandCount = 0;
  for (; !q.Eof() && m.CandCount < kMaxCands; q.Next()) m.Cands[m.CandCount++] = q.Int(1);
}

bool WordMatcher::SingleWordAllowed(int pos) const {
  const TWordItem& w = s_.FWords[pos];
  if (w.Len > 1) return true;
  return variant_.NumbersAloneInRegion && w.Kind == kKindNumber && Context.Codes.CODREG > 0;
}

void WordMatcher::CollectCandidates(int first, int last) {
  // The word ids of the one-letter forms of the range's adjectives, the same for every
  // token: looked up once, when the first token needs them.
  std::string letters;
  bool letters_known = false;
  for (int i = first; i <= last; ++i) {
    TWordMatch& m = M[i];
    if (m.IDW <= kLastReservedId || m.CandCount > 0) continue;
    m.WordNameIdn = cls_.FindObjectByWordName(Context.Codes, m.IDW);

    if (!letters_known) {
      for (int j = first; j <= last; ++j) {
        std::string letter = AbbreviateAdjective(Text(j));
        if (letter.size() != 1) continue;
        if (!letters.empty()) letters += ',';
        letters += std::to_string(cls_.FindWord(letter));
      }
      letters_known = true;
    }
    // The further words: one-letter forms of adjectives first (the token's own included),
    // then the name words of the range.
    std::string pairs = letters;
    for (int j = first; j <= last; ++j) {
      if (j == i || M[j].IDW <= kLastReservedId) continue;
      if (!pairs.empty()) pairs += ',';
      pairs += std::to_string(M[j].IDW);
    }

    if (!pairs.empty() && cls_.FindObjectByWords(Context, m.IDW, pairs) != -1) {
      TakeCandidates(m);
    } else if (m.WordNameIdn <= 0 && SingleWordAllowed(i) &&
               cls_.FindObjectByWord(Context.Codes, m.IDW) != -1) {
      TakeCandidates(m);
    }
  }
}

}  // namespace norvik::wordindex
