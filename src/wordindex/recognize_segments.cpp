// The passes over the comma-separated segments: each pass collects candidates, votes,
// confirms the object and hands it (or the unrecognised rest of the segment) to the
// engine.
#include <string>

#include "wordindex/word_match.h"

namespace norvik::wordindex {

void WordMatcher::RecognizeSegments(int lo, int hi) {
  const TWordList& w = s_.FWords;
  int i = lo - 1;
  do {
    // The segment s..i ends with (and holds) the next comma.
    const int s = i + 1;
    i = s;
    while (i <= hi && Text(i) != "," && w[i].Sep != kSepComma) ++i;
    if (i > hi) i = hi;
    steps_.SegmentStarted(s, i);

    int pos = s;
    do {
      IDN = IDS = 0;
      ObjEnd = TypeWordPos = 0;
      PassStart = pos;
      CollectCandidates(pos, i);
      steps_.CandidatesCollected(pos, i);
      ObjEnd = ChooseObject(pos, i);
      TypeWordPos = FirstTypeWord(pos, i);
      // The type word itself won: the object is looked for after it.
      if (ObjEnd >= pos && TypeWordPos == ObjEnd) ObjEnd = ChooseObject(TypeWordPos + 1, i);

      if (ObjEnd >= pos) {
        ConfirmMatchedObject(pos);
        std::string name = cls_.GetName(IDN);
        std::string socr = IDS > 0 ? cls_.GetSocr(IDS) : std::string();
        steps_.AppendObject(name, socr);
        pos = ObjEnd + 1;
        while (pos <= i && (IsReservedId(M[pos].IDW) || M[pos].IDW < 0)) ++pos;
        if (pos == TypeWordPos) ++pos;
      } else {
        steps_.AppendRaw(ConcatWords(w, pos, i));
        pos = i + 1;
      }
    } while (pos <= i);
  } while (i < hi);
}

}  // namespace norvik::wordindex
