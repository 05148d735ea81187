// CorrectStreet: the word-match core over the whole text within the caller's codes.
#include "wordindex/street_engine.h"
#include "wordindex/wordindex.h"

namespace norvik {

std::string CorrectStreet(Session& s, TParsedAddress context, std::string_view text) {
  wordindex::StreetEngine run(s, context);
  return run.Run(text);
}

namespace wordindex {

StreetEngine::StreetEngine(Session& session, const TParsedAddress& context)
    : MatchRun(session, MatchVariant{}, context, context.Codes) {}

std::string StreetEngine::Run(std::string_view text) {
  Start(text);
  const int count = s_.FWords.Count;
  m_.M.Clear();
  m_.FillWordIds(1, count);
  m_.MarkTypeWords(1, count);
  m_.RecognizeSegments(1, count);

  // The result is the same with the trace on or off; the trace only shows it.
  Trace(buffer_);
  return buffer_;
}

void StreetEngine::AppendObject(std::string_view name, std::string_view socr) {
  AppendCut(buffer_, ",");
  AppendName(name, socr);
}

void StreetEngine::AppendRaw(std::string_view text) {
  AppendCut(buffer_, ",");
  AppendCut(buffer_, text);
}

}  // namespace wordindex
}  // namespace norvik
