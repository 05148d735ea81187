// Where a front end asks for a correction: the engines by name, the session's match index,
// and one Correct for every engine. The command line, the table runs and the service call
// it; none of them dispatches on engine names itself.
//
// Example:
//   auto e = jobs::ParseEngine("context");             // std::nullopt for an unknown name
//   TParsedAddress context;                            // all zeros: no codes known
//   jobs::Corrected c = jobs::Correct(session, *e, UpperCyr(text), context);
//   // c.text ",Г МУРОМ,УЛ СОВЕТСКАЯ,Д 5", c.mark 0, c.code "330000030000123"
//
// Texts are cp1251.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "match/match.h"
#include "session/session.h"
#include "text/kladr_types.h"

namespace norvik::jobs {

enum class Engine {
  kMatch,  // our own engine over the mapped index (takes no codes, reads no database)
  kContext,  // CorrectAddressInContext: within the codes of the context
  kFree,  // CorrectAddress: the free-text engine
  kWords,  // CorrectByWordIndex: by the word index (takes no codes)
  kStreet  // CorrectStreet: the street engine within the codes of the context
};

// The engines' names, the default (match) first: "match", "context", "free", "words",
// "street".
const std::vector<std::string>& EngineNames();
std::string_view EngineName(Engine e);
// The engine of a name; std::nullopt for any other text.
std::optional<Engine> ParseEngine(std::string_view name);
// Whether the engine looks within the codes of a context.
bool TakesCodes(Engine e);
// Whether the engine hands back codes in the context (free: those of its own run).
bool GivesCodes(Engine e);
// Whether codes given with a text mean anything to the engine (it takes or gives them):
// all but match and words.
bool AcceptsCodes(Engine e);

// The engine of the correction run as the page "Файл" picks it: "match" (chkMatch), else
// context ("контекст", chkUseInfo), else words ("New", chkNew), else free.
Engine EngineOfBoxes(bool chkMatch, bool chkUseInfo, bool chkNew);
// The boxes for an engine named on the command line (match, context, free, words).
void SetBoxes(Engine e, bool& chkMatch, bool& chkUseInfo, bool& chkNew);

// The match index of the session's classifier: opened on first use (mapped from the cache
// beside the database when it is current, else read from the database) and kept for the
// process, shared by every session connected to the same database file while the file
// stays as it was. Connects first. Thread-safe.
std::shared_ptr<const match::MatchIndex> SessionMatchIndex(Session& s);

// A non-empty text that does not begin with a comma gets one in front.
std::string WithLeadingComma(std::string text);

// One address corrected.
struct Corrected {
  std::string text;  // with its leading comma: the classifier's own text when the check
                     // found no error, else the engine's
  int mark = 0;  // the check's error count (match: the engine's mark)
  std::string code;  // the 15-digit code the check found (match: the engine's)
  // The check's error lines when the session's log is on (match: the engine's doubts).
  std::vector<std::string> doubts;
  // The classifier's text of the address the check found (the text without its comma)
  // when the mark is 0; empty otherwise and for match.
  std::string classifier_text;
  // The match engine's whole answer (its alternatives, its JSON).
  std::optional<match::MatchResult> match;
};

// The engine's own log lines, taken after the engine and before the check, when the
// session's log is on. taken stays false when the engine failed.
struct EngineLog {
  bool taken = false;
  std::vector<std::string> lines;
};

// Corrects text (prepared by the caller: the Parts' engines take it upper-cased) with
// engine e, then, for every engine but match, checks the result as the table correction
// does. context: the codes to look within (TakesCodes), the codes left (GivesCodes).
// Leaves the session's FWords and FAddress as the engine and the check left them. Database
// faults propagate (fb::Error).
Corrected Correct(Session& s, Engine e, const std::string& text, TParsedAddress& context,
                  EngineLog* log = nullptr);
// The engine alone, without the check: its text as it returned it (no leading comma
// added). Not for match (use CorrectByMatch).
std::string RunEngine(Session& s, Engine e, const std::string& text, TParsedAddress& context);
// The match engine alone, on an index already open: needs no session.
Corrected CorrectByMatch(const match::MatchIndex& index, std::string_view text);

}  // namespace norvik::jobs
