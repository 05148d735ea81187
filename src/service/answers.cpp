// The endpoints' work on a session.
#include "service/answers.h"

#include <string>
#include <vector>

#include "check/check_address.h"
#include "jobs/engine.h"
#include "restore/code_list.h"
#include "restore/level_lists.h"
#include "restore/object_search.h"
#include "restore/restore_address.h"
#include "service/parts_json.h"
#include "text/text_routines.h"
#include "text/utf8_cp1251.h"

namespace norvik::service {

namespace {

using json = nlohmann::ordered_json;

// Connects when needed; closes the lookup queries at the end of the work, also on failure.
struct Work {
  Session& s;
  explicit Work(Session& session) : s(session) { s.ConnectDatabase(); }
  // Runs on a throw from the work too. The connection may be gone by then, hence the test before
  // closing.
  ~Work() {
    if (s.Connected()) s.CloseQueries();
  }
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;
};

// Starting from json::array() makes the result [] rather than null when no line qualifies. With
// errors_only just the lines starting with "E " are kept.
json Utf8Lines(const std::vector<std::string>& lines, bool errors_only) {
  json r = json::array();
  for (const std::string& line : lines)
    if (!errors_only || line.starts_with("E ")) r.push_back(Cp1251ToUtf8(line));
  return r;
}

}  // namespace

AddressBodyRules CorrectRules() {
  AddressBodyRules rules{jobs::EngineNames(), {}};
  // The dereference relies on ParseEngine knowing each name that EngineNames lists.
  for (const std::string& name : rules.engines)
    if (!jobs::AcceptsCodes(*jobs::ParseEngine(name))) rules.engines_without_codes.push_back(name);
  return rules;
}

json CorrectAnswer(Session& s, const AddressRequest& r) {
  Work work(s);
  s.Log().FLogEnabled = true;
  s.FTraceToMemo = false;
  const jobs::Engine engine = jobs::ParseEngine(r.engine).value_or(jobs::Engine::kContext);
  TParsedAddress context;
  if (r.codes) context.Codes = *r.codes;  // else all zeros, as on the command line
  // Null or missing items arrive as -1, which this engine does not get: 33, 0, 3, -1, 0 becomes
  // 33, 0, 3, 0, 0.
  if (engine == jobs::Engine::kStreet)
    for (int level = 0; level < 5; ++level)
      if (context.Codes[level] < 0) context.Codes[level] = 0;  // as the street button's boxes
  // The context goes in with the request's codes and is read again below for "context", while
  // "found" and "parts" come from s.FAddress. Both have to be used before the session handles
  // another address.
  const jobs::Corrected c = jobs::Correct(s, engine, UpperCyr(r.text), context);
  // With mark 0 the classifier's text is already at hand; otherwise it is fetched for the address
  // in the session, because PartsJson needs it even when "text" shows the engine's own result.
  const std::string address_text =
      c.mark == 0 ? c.classifier_text : s.Cls().GetAddressText(s.FAddress);
  json answer = {{"address", r.address},
                 {"engine", r.engine},
                 {"found", s.FAddress.Codes.CODREG > 0},
                 {"code", c.code},
                 {"text", Cp1251ToUtf8(c.text)},
                 {"mark", c.mark},
                 {"errors", Utf8Lines(c.doubts, true)},
                 {"confidence", c.mark == 0 ? 1.0 : 0.0},
                 {"parts", PartsJson(s, s.FAddress, address_text)},
                 {"alternatives", json::array()}};
  // The key is left out altogether when the request gave no codes or the engine does not hand any
  // back.
  if (r.codes && jobs::GivesCodes(engine))
    answer["context"] = {context.Codes.CODREG, context.Codes.CODDISTR, context.Codes.CODTOWN,
                         context.Codes.CODPUNKT, context.Codes.CODSTREET};
  return answer;
}

json CheckAnswer(Session& s, const AddressRequest& r) {
  Work work(s);
  s.Log().FLogEnabled = true;
  // The text is checked as sent, without the upper-casing that CorrectAnswer does. The calls below
  // read what the check left in the session: its address and its log.
  const int errors = CheckAddress(s, r.text);
  const std::string address_text = s.Cls().GetAddressText(s.FAddress);
  return {{"address", r.address},
          {"code", FormatKladrCode(s.FAddress.Codes)},
          {"text", errors == 0 ? Cp1251ToUtf8(address_text) : std::string()},
          {"mark", errors},
          {"errors", Utf8Lines(s.Log().FLog, true)},
          {"log", Utf8Lines(s.Log().FLog, false)},
          {"parts", PartsJson(s, s.FAddress, address_text)}};
}

json SearchAnswer(Session& s, std::string_view name, int32_t region) {
  Work work(s);
  json objects = json::array();
  // When no search is opened the answer is still valid, with an empty "objects".
  if (restore::OpenObjectSearch(s, UpperCyr(name), region)) {
    fb::Query& q = s.Cls().qNAME();
    // The row limit is tested before Eof, so reading stops there even if the query has more rows.
    for (int row = 0; row < restore::kObjectListRows && !q.Eof(); ++row, q.Next()) {
      TKladrCodes codes;
      // Columns 2 to 6 hold the codes from region to street, between the name in column 1 and the
      // "socr" value in column 7.
      for (int level = 0; level < 5; ++level) codes[level] = q.Int(level + 2);
      objects.push_back(
          {{"name", Cp1251ToUtf8(q.Str(1))},
           {"socr", Cp1251ToUtf8(q.Str(7))},
           {"codes",
            {codes.CODREG, codes.CODDISTR, codes.CODTOWN, codes.CODPUNKT, codes.CODSTREET}},
           {"code", FormatKladrCode(codes)}});
    }
  }
  return {{"objects", std::move(objects)}};
}

// The level must be 0 to 4: it is cast to Level unchecked and also picks the entry of kLevelNames.
json LevelListAnswer(Session& s, int level, const TKladrCodes& codes, std::string_view filter) {
  Work work(s);
  restore::TCodeList list;
  fb::Query& q = s.Cls().qCLADR();
  restore::OpenLevelList(q, static_cast<restore::Level>(level), codes);
  restore::FillCodeList(list, &q);
  // An empty filter is skipped because KeepLinesWith would keep no line for it.
  if (!filter.empty()) restore::KeepLinesWith(list, UpperCyr(filter));
  json objects = json::array();
  for (const std::string& line : list.Items) {
    if (line == restore::kBlankCodeLine) continue;
    // A line is the text, a TAB and the code: "NAME SOCR", TAB, "12" gives that text and the
    // number 12.
    const std::size_t tab = line.find('\t');
    objects.push_back(
        {{"text", Cp1251ToUtf8(line.substr(0, tab))}, {"code", std::stoi(line.substr(tab + 1))}});
  }
  return {{"level", kLevelNames[level]}, {"objects", std::move(objects)}};
}

// Works from the address passed in and does not read s.FAddress, so no check has to run first. The
// same text serves both as the answer and as input for the parts.
json RestoreAnswer(Session& s, const TParsedAddress& address) {
  Work work(s);
  const std::string text = s.Cls().GetAddressText(address);
  return {{"text", Cp1251ToUtf8(text)},
          {"code", restore::RestoredKladrCode(address.Codes)},
          {"parts", PartsJson(s, address, text)}};
}

}  // namespace norvik::service
