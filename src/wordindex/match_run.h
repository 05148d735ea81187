// What the word-index and street engines share: a run of the word-match core on the
// session's FWords, lookups and log, the result buffer its output steps fill, and the
// trace lines for the report memo (written only while FTraceToMemo is set).
#pragma once
#include <string>
#include <string_view>

#include "wordindex/word_match.h"

namespace norvik::wordindex {

class MatchRun : protected MatchSteps {
 public:
  // The result built so far: after a database fault, the text up to it.
  const std::string& Result() const { return buffer_; }
  const WordMatcher& Matcher() const { return m_; }

 protected:
  // variant, context and base as WordMatcher takes them; session must outlive the run.
  MatchRun(Session& session, MatchVariant variant, const TParsedAddress& context,
           const TKladrCodes& base);

  // The start of a run: the result and the log emptied; the text upper-cased and cut to
  // kMaxText, traced, and split into FWords.
  void Start(std::string_view text);
  void Trace(std::string_view line);
  // "," unless the buffer already ends with one.
  void OpenField();
  // name, " " and socr.
  void AppendName(std::string_view name, std::string_view socr);

  Session& s_;
  std::string buffer_;
  WordMatcher m_;
};

}  // namespace norvik::wordindex
