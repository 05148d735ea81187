// What each endpoint computes on a worker's session: one JSON value per address or query.
// Texts go in as cp1251 (the request edge converted them) and come out as UTF-8 JSON.
//
// Contract: every function connects the session when it is not connected and leaves the
// lookup queries closed; database faults propagate (fb::Error).
#pragma once
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "service/address_request.h"
#include "session/session.h"
#include "text/kladr_types.h"

namespace norvik::service {

// The engines of /v1/correct (the first is the default) and those that take no codes.
AddressBodyRules CorrectRules();

// One address corrected by the context, free, words or street engine (the match engine
// writes its own answer), then checked as the batch correction does:
//   {"address", "engine", "found" (the check found an object), "code" (15 digits), "text" (the
//   classifier's text when the check
//    found no error, else the engine's, with a leading ","), "mark" (the check's error
//    count), "errors" (its error lines), "confidence" (1 when the mark is 0, else 0: these
//    engines know no degrees), "parts" (PartsJson), "alternatives" ([]: these engines
//    give none)}; with "codes", the free and context engines add "context": the five codes
//    they left in it (-1 not set), as "correct -" writes them in a fourth column.
nlohmann::ordered_json CorrectAnswer(Session& s, const AddressRequest& request);

// One address in directory form checked:
//   {"address", "code", "text" (the classifier's text when no error was found, else ""),
//    "mark" (the error count), "errors" (the error lines), "log" (every log line),
//    "parts"}.
nlohmann::ordered_json CheckAnswer(Session& s, const AddressRequest& request);

// The objects whose name begins with name (cp1251, upper-cased here), within region when
// above 0, at most 100 in the classifier's order: {"objects": [{"name", "socr", "codes": [5
// ints], "code"}, ...]}.
nlohmann::ordered_json SearchAnswer(Session& s, std::string_view name, int32_t region);

// The pick list of a level below codes (region 0..street 4), as the restoration page fills
// it, without its blank line; filter (cp1251), when not empty, keeps the lines that
// contain it: {"level", "objects": [{"text" ("NAME SOCR"), "code" (the level's code)}, ...]}.
nlohmann::ordered_json LevelListAnswer(Session& s, int level, const TKladrCodes& codes,
                                       std::string_view filter);

// The address of codes with house, building and flat (cp1251, at most 15 characters each)
// as "Restore Obj" builds it: {"text", "code" (down to the deepest level given), "parts"}.
nlohmann::ordered_json RestoreAnswer(Session& s, const TParsedAddress& address);

}  // namespace norvik::service
