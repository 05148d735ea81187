// The street correction engine (CorrectStreet): the word-match core over the whole text,
// starting from the codes the caller knows. The result is "," and "NAME SOCR" for every
// object recognised, "," and the text of every stretch that was not.
//
// One engine object serves one run on the session's FWords, lookups and log; FAddress and
// the caller's record are not touched. With FTraceToMemo set the text and the result go
// to the report memo; the result is the same either way.
#pragma once
#include <string>
#include <string_view>

#include "wordindex/match_run.h"

namespace norvik::wordindex {

class StreetEngine : public MatchRun {
 public:
  // context: the codes to look in (copied; positive codes restrict, others are filled).
  StreetEngine(Session& session, const TParsedAddress& context);

  // A database fault ends the run and propagates; Result() then holds the text built so
  // far.
  std::string Run(std::string_view text);

 private:
  void AppendObject(std::string_view name, std::string_view socr) override;
  void AppendRaw(std::string_view text) override;
};

}  // namespace norvik::wordindex
