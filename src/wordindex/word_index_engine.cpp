// CorrectByWordIndex: the run, its output steps and its trace lines.
#include "wordindex/word_index_engine.h"

#include <fmt/format.h>

#include "classifier/address_hints.h"
#include "text/text_routines.h"
#include "wordindex/address_ends.h"
#include "wordindex/wordindex.h"

namespace norvik {

std::string CorrectByWordIndex(Session& s, std::string_view text) {
  wordindex::WordIndexEngine run(s);
  return run.Run(text);
}

namespace wordindex {

namespace {

constexpr std::size_t kSoundFrom = 5;  // words this long are also matched by sound
constexpr std::size_t kIndexDigits = 6;

// The context of the run: nothing known yet (all codes -1); base codes all zero.
TParsedAddress UnsetContext() {
  TParsedAddress c;
  c.Codes.Fill(-1);
  return c;
}

}  // namespace

WordIndexEngine::WordIndexEngine(Session& session)
    : MatchRun(
          session,
          MatchVariant{
              .SkipNumbersBeforeTypes = true, .NumbersAloneInRegion = true, .RegionFirst = true},
          UnsetContext(), TKladrCodes{}) {}

std::string WordIndexEngine::Run(std::string_view text) {
  Start(text);
  TWordList& w = s_.FWords;
  DropCountryWord(w);
  MovePostalIndexToFront();
  Hi = SplitHouseTail(w);
  Lo = TakePostalIndex(w, buffer_);
  Trace(JoinWords(w, Lo, Hi));

  m_.M.Clear();
  m_.FillWordIds(Lo, Hi);
  m_.MarkTypeWords(Lo, Hi);
  // Words missing from the word table are matched by their phonetic key.
  for (int p = Lo; p <= Hi; ++p)
    if (m_.M[p].IDW <= 0 && w[p].Len >= kSoundFrom)
      m_.M[p].IDW = s_.Cls().FindWordBySound(w[p].Text());
  m_.RecognizeSegments(Lo, Hi);

  // The house part is always kept (and nothing is added without one); the trace only
  // shows the result. It opens a field of its own: the commas and spaces SplitHouseTail left around
  // it give way to one "," before it.
  std::string house = ConcatWords(w, Hi + 1, w.Count);
  house.erase(0, house.find_first_not_of(", "));
  house.erase(house.find_last_not_of(", ") + 1);
  if (!house.empty()) {
    OpenField();
    AppendCut(buffer_, house);
  }
  if (s_.FTraceToMemo) {
    DumpWordMatches(Lo, Hi);
    Trace(buffer_);
  }
  return buffer_;
}

void WordIndexEngine::MovePostalIndexToFront() {
  TWordList& w = s_.FWords;
  int first = 1;
  while (first <= w.Count && w[first].Kind == kKindOther) ++first;
  if (first > w.Count) return;
  if (w[first].Kind == kKindNumber && w[first].Len == kIndexDigits) return;
  for (int p = first + 1; p <= w.Count; ++p) {
    if (w[p].Kind != kKindNumber || w[p].Len != kIndexDigits) continue;
    if (!IsClassifierIndex(s_.Cls(), std::stoi(w[p].Str()))) continue;
    // The separators written before it go with it.
    int from = p;
    while (from > first && w[from - 1].Kind == kKindOther) --from;
    const TWordItem index = w[p];
    RemoveWords(w, from, p);
    InsertItem(w, index, 1);
    return;
  }
}

void WordIndexEngine::AppendObject(std::string_view name, std::string_view socr) {
  OpenField();
  AppendName(name, socr);
}

void WordIndexEngine::AppendRaw(std::string_view text) {
  // An unrecognised stretch always follows an empty field.
  OpenField();
  AppendCut(buffer_, ",");
  AppendCut(buffer_, text);
}

void WordIndexEngine::SegmentStarted(int first, int last) {
  Trace(fmt::format("==== n {}  {}   ====", first, last));
}

void WordIndexEngine::CandidatesCollected(int first, int last) {
  if (s_.FTraceToMemo) DumpWordMatches(first, last);
}

void WordIndexEngine::DumpWordMatches(int first, int last) {
  Operator& op = s_.Op();
  op.MemoLine(fmt::format("=== {} {} ====", first, last));
  for (int p = first; p <= last; ++p) {
    const TWordMatch& m = m_.M[p];
    if (m.IDW <= kLastReservedId && m.IdS <= 0) continue;
    std::string cands;
    for (int k = 0; k < m.CandCount; ++k) {
      if (k > 0) cands += ',';
      cands += std::to_string(m.Cands[k]);
    }
    op.MemoLine(fmt::format("{} {} IDW={} IdS={}: n={} {} ({})", p, Quoted(s_.FWords[p].Text()),
                            m.IDW, m.IdS, m.WordNameIdn, m.CandCount, cands));
  }
}

}  // namespace wordindex
}  // namespace norvik
