// CorrectStreet: the word-match core over the whole text within the caller's codes.
#include "wordindex/street_engine.h"

#include "text/text_routines.h"

namespace norvik {

std::string Session::CorrectStreet(TParsedAddress context, std::string_view text) {
  wordindex::StreetEngine run(*this, context);
  return run.Run(text);
}

namespace wordindex {

StreetEngine::StreetEngine(Session& session, const TParsedAddress& context)
    : s_(session), m_(session, MatchVariant{}, context, context.Codes, *this) {}

std::string StreetEngine::Run(std::string_view text) {
  buffer_.clear();
  s_.Log().ClearLog();
  const std::string upper = UpperCyr(text.substr(0, kMaxText));
  Trace(upper);
  TWordList& w = s_.FWords;
  SplitWords(w, upper);
  const int count = w.Count;

  m_.M.Clear();
  m_.FillWordIds(1, count);
  m_.MarkTypeWords(1, count);
  m_.RecognizeSegments(1, count);

  if (s_.FTraceToMemo) {
    if (buffer_.empty() || buffer_.back() != ',') AppendCut(buffer_, ",");
    Trace(buffer_);
  }
  return buffer_;
}

void StreetEngine::AppendObject(std::string_view name, std::string_view socr) {
  AppendCut(buffer_, ",");
  AppendCut(buffer_, name);
  AppendCut(buffer_, " ");
  AppendCut(buffer_, socr);
}

void StreetEngine::AppendRaw(std::string_view text) {
  AppendCut(buffer_, ",");
  AppendCut(buffer_, text);
}

void StreetEngine::Trace(std::string_view line) {
  if (s_.FTraceToMemo) s_.Op().MemoLine(line);
}

}  // namespace wordindex
}  // namespace norvik
