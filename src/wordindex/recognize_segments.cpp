// The passes over the comma-separated segments: each pass collects candidates, votes,
// confirms the object and hands it (or the unrecognised rest of the segment) to the
// engine.
#include <string>

#include "classifier/address_hints.h"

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
    SegmentEnd = i;

    int pos = s;
    do {
      IDN = IDS = 0;
      ObjEnd = TypeWordPos = 0;
      TypeWordLeft = false;
      PassStart = pos;
      if (variant_.RegionFirst && s == lo && pos == s && Context.Codes.CODREG <= 0 &&
          TakeRegionName(pos, i)) {
        steps_.CandidatesCollected(pos, i);
      } else {
        CollectCandidates(pos, i);
        steps_.CandidatesCollected(pos, i);
        ObjEnd = ChooseObject(pos, i);
        TypeWordPos = FirstTypeWord(pos, i);
        // The type word itself won: the object is looked for after it.
        if (ObjEnd >= pos && TypeWordPos == ObjEnd) ObjEnd = ChooseObject(TypeWordPos + 1, i);
      }

      if (ObjEnd >= pos) {
        ConfirmMatchedObject(pos);
        std::string name = cls_.GetName(IDN);
        std::string socr = IDS > 0 ? cls_.GetSocr(IDS) : std::string();
        steps_.AppendObject(name, socr);
        pos = ObjEnd + 1;
        while (pos <= i && (IsReservedId(M[pos].IDW) || M[pos].IDW < 0) &&
               !(TypeWordLeft && pos == TypeWordPos))
          ++pos;
        if (pos == TypeWordPos && !TypeWordLeft) ++pos;
      } else {
        steps_.AppendRaw(ConcatWords(w, pos, i));
        pos = i + 1;
      }
    } while (pos <= i);
  } while (i < hi);
}

}  // namespace norvik::wordindex

namespace norvik::wordindex {

bool WordMatcher::TakeRegionName(int first, int last) {
  const TWordList& w = s_.FWords;
  int end = last;
  while (end >= first && (Text(end) == "," || Text(end) == " ")) --end;
  if (end < first) return false;
  for (int p = first; p <= end; ++p)
    if (M[p].IdS != 0 || w[p].Kind == kKindNumber || Text(p) == ",") return false;
  if (!cls_.FindName(ConcatWords(w, first, end))) return false;
  const int32_t idn = cls_.qNAME().Int(2);
  const int32_t ids = RegionTypeOfName(cls_, idn);
  if (ids <= 0) return false;
  IDN = idn;
  IDS = ids;
  ObjEnd = end;
  TypeWordPos = -1;
  for (int p = first; p <= end; ++p) M[p].Consume();
  return true;
}

}  // namespace norvik::wordindex
