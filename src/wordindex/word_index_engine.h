// The word-index correction engine (CorrectByWordIndex): the postal index and the house
// part are separated, the objects named in between are recognised through the word
// index, and the result is one comma-separated field per object ("NAME SOCR"), with an
// empty field before every stretch nothing was recognised in.
//
// One engine object serves one run on the session's FWords, lookups and log. With
// FTraceToMemo set the run writes trace lines to the report memo (Operator::MemoLine)
// and the result carries the house part; without it (the batch runs) the house part is
// left out of the result.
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
  void AppendObject(std::string_view name, std::string_view socr) override;
  void AppendRaw(std::string_view text) override;
  void SegmentStarted(int first, int last) override;
  void CandidatesCollected(int first, int last) override;
};

}  // namespace norvik::wordindex
