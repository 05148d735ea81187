// The word-index correction engine (CorrectByWordIndex): the postal index and the house
// part are separated, the objects named in between are recognised through the word
// index, and the result is one comma-separated field per object ("NAME SOCR"), with an
// empty field before every stretch nothing was recognised in.
//
// One engine object serves one run on the session's FWords, lookups and log. The result
// always ends with the house part. With FTraceToMemo set the run also writes trace lines
// to the report memo (Operator::MemoLine); the result is the same either way.
//
// Before the ends are separated, a country word at the start (РОССИЯ, РФ) is dropped and
// a six-digit number further on that is a postal index of the classifier is moved to the
// front, where it is taken as the index.
#pragma once
#include <string>
#include <string_view>

#include "wordindex/match_run.h"

namespace norvik::wordindex {

class WordIndexEngine : public MatchRun {
 public:
  explicit WordIndexEngine(Session& session);

  // Corrects text (upper-cased and cut to 255 characters here). A database fault ends
  // the run and propagates; Result() then holds the text built so far.
  std::string Run(std::string_view text);

  // The trace of the match table over first..last (memo lines; also without the flag).
  void DumpWordMatches(int first, int last);

  int Lo = 1;  // first position of the name part
  int Hi = 0;  // last position of the name part

 private:
  // A later six-digit number that is a postal index of the classifier goes to the front,
  // with the separators written before it; nothing moves when the text begins with one.
  void MovePostalIndexToFront();
  void AppendObject(std::string_view name, std::string_view socr) override;
  void AppendRaw(std::string_view text) override;
  void SegmentStarted(int first, int last) override;
  void CandidatesCollected(int first, int last) override;
};

}  // namespace norvik::wordindex
