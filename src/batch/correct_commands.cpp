#include "batch/correct_commands.h"

#include <cstdio>

#include "batch/run_frame.h"
#include "correct/correct.h"
#include "jobs/engine.h"
#include "restore/code_text.h"
#include "restore/queries_closer.h"
#include "text/text_routines.h"
#include "wordindex/wordindex.h"

namespace norvik::batch {

using restore::CodeBox;
using restore::CodeToInt;
using restore::CodeToIntOrZero;
using restore::Level;
using restore::QueriesCloser;
using restore::SetCodeText;
using restore::TRestorePage;

namespace {

const Level kLevels[5] = {Level::kRegion, Level::kDistrict, Level::kTown, Level::kPunkt,
                          Level::kStreet};

// The context of "Correct Cod": each box's integer, -1 for an empty box.
TParsedAddress CodBoxContext(TRestorePage& page) {
  TParsedAddress context;
  for (int l = 0; l < 5; ++l) {
    const std::string& box = CodeBox(page, kLevels[l]);
    context.Codes[l] = box.empty() ? -1 : CodeToInt(box);
  }
  return context;
}

// The context of "Correct S Cod": region..locality boxes, an empty box is 0.
TParsedAddress StreetContext(TRestorePage& page) {
  TParsedAddress context;
  for (int l = 0; l < 4; ++l) context.Codes[l] = CodeToIntOrZero(CodeBox(page, kLevels[l]));
  return context;
}

// The operator log into the report memo, however the engine ended.
struct LogToMemo {
  Session& s;
  ~LogToMemo() {
    for (const std::string& line : s.Log().FLog) s.Op().MemoLine(line);
  }
};

// "Correct M": the engine's text into the address box, what it says of it into the memo.
void CorrectByMatch(Session& s, std::string_view typed, std::string& edtAddress) {
  const match::MatchResult r = match::MatchAddress(*jobs::SessionMatchIndex(s), typed);
  for (const std::string& line : MatchReportLines(r)) s.Op().MemoLine(line);
  edtAddress = WithLeadingComma(r.text);
}

}  // namespace

std::string MatchDoubtText(const std::string& doubt) {
  // The engine's text (or the text before the name it adds) and ours.
  static const struct {
    std::string_view engine;
    const char* ours;
  } kDoubts[] = {
      {"no object of the classifier found", "в КЛАДРе не найден ни один объект"},
      {"word not recognised: ", "не распознано слово: "},
      {"type word of no object found: ", "тип без объекта: "},
      {"street not found", "улица не найдена"},
      {"type word disagrees: ", "тип не подходит: "},
      {"recognised with more typing mistakes than usual: ",
       "распознано с необычно многими опечатками: "},
      {"another object fits as well", "подходит и другой объект"},
      {"word names another region or district: ", "слово называет другой регион или район: "},
      {"postal index of no object found: ", "индекс без объекта: "},
  };
  for (const auto& d : kDoubts) {
    if (!doubt.starts_with(d.engine)) continue;
    std::string rest = doubt.substr(d.engine.size());
    // "type word disagrees: УЛ for ЛЕНИНА": the type, then the object's name.
    if (d.engine.starts_with("type word disagrees"))
      if (const std::size_t at = rest.find(" for "); at != std::string::npos)
        rest.replace(at, 5, " к ");
    return d.ours + rest;
  }
  return doubt;
}

std::vector<std::string> MatchReportLines(const match::MatchResult& r) {
  char head[128];
  std::snprintf(head, sizeof head, "Отметка %d, код %s, уверенность %.3f", r.mark,
                match::MatchCode(r).c_str(), r.confidence);
  std::vector<std::string> lines{head};
  for (const std::string& e : r.errors) lines.push_back(MatchDoubtText(e));
  for (const match::MatchAlternative& a : r.alternatives) lines.push_back("вариант: " + a.text);
  return lines;
}

void CorrectCommand(Session& s, CorrectButton button, std::string_view edtBadAdres,
                    TRestorePage& page, std::string& edtAddress) {
  s.Op().ClearMemo();
  // An earlier engine's lines must not reach the memo when this one fails before it runs.
  s.Log().ClearLog();
  s.Log().FLogEnabled = true;
  TParsedAddress context;
  // "Correct Cod" reads its boxes before connecting; a bad box ends it there.
  if (button == CorrectButton::kCorrectCod) context = CodBoxContext(page);
  s.ConnectDatabase();
  QueriesCloser closer{s};
  LogToMemo log{s};
  if (button == CorrectButton::kCorrectW || button == CorrectButton::kCorrectS)
    s.FTraceToMemo = true;
  if (button == CorrectButton::kCorrectM) return CorrectByMatch(s, edtBadAdres, edtAddress);
  const std::string text = UpperCyr(edtBadAdres);
  std::string result;
  switch (button) {
    case CorrectButton::kCorrect: result = CorrectAddress(s, text); break;
    case CorrectButton::kCorrectC: result = CorrectAddressInContext(s, context, text); break;
    case CorrectButton::kCorrectW: result = CorrectByWordIndex(s, text); break;
    case CorrectButton::kCorrectS: result = CorrectStreet(s, StreetContext(page), text); break;
    case CorrectButton::kCorrectCod:
      result = CorrectAddressInContext(s, context, text);
      for (int l = 0; l < 5; ++l)
        SetCodeText(s, page, kLevels[l],
                    context.Codes[l] < 0 ? std::string() : std::to_string(context.Codes[l]));
      break;
    case CorrectButton::kCorrectM: break;  // above
  }
  edtAddress = result;
}

}  // namespace norvik::batch
