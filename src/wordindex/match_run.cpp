// The shared start, trace and output pieces of the engines built on the word-match core.
#include "wordindex/match_run.h"

#include "classifier/address_hints.h"
#include "text/text_routines.h"

namespace norvik::wordindex {

// The matcher gets *this while the derived engine is still unconstructed, so its output steps must
// not be called from here.
MatchRun::MatchRun(Session& session, MatchVariant variant, const TParsedAddress& context,
                   const TKladrCodes& base)
    : s_(session), m_(session, variant, context, base, *this) {}

void MatchRun::Start(std::string_view text) {
  buffer_.clear();
  s_.Log().ClearLog();
  const std::string upper = JoinDottedTypes(UpperCyr(text.substr(0, kMaxText)));
  Trace(upper);
  // M is not reset here; the engine clears and refills it before the passes.
  SplitWords(s_.FWords, upper);
}

void MatchRun::Trace(std::string_view line) {
  if (s_.FTraceToMemo) s_.Op().MemoLine(line);
}

void MatchRun::OpenField() {
  // An empty buffer also gets a comma, so back() is never read on it.
  if (buffer_.empty() || buffer_.back() != ',') AppendCut(buffer_, ",");
}

// With 250 characters held, a ten-character name keeps five and socr is lost.
void MatchRun::AppendName(std::string_view name, std::string_view socr) {
  AppendCut(buffer_, name);
  AppendCut(buffer_, " ");
  AppendCut(buffer_, socr);
}

}  // namespace norvik::wordindex
