// Confirmation of the chosen name and type within the context, and the narrowing of the
// context by the object confirmed.
#include <string>

#include "text/text_routines.h"
#include "wordindex/word_match.h"

namespace norvik::wordindex {

bool WordMatcher::NameWordAfter(int pos) const {
  for (int p = pos + 1; p <= SegmentEnd; ++p)
    if (M[p].IDW > kLastReservedId && M[p].IdS == 0) return true;
  return false;
}

bool WordMatcher::ConfirmMatchedObject(int pass_start) {
  OperatorLog& log = s_.Log();
  bool found = cls_.FindCladrInContext(Context.Codes, IDN, IDS);
  if (!found) {
    // The classifier's own type of the name within the context replaces the typed one.
    int32_t t = cls_.FindTypeInContext(Context.Codes, IDN);
    if (t > 0 && cls_.FindSocrById(t)) {
      found = true;
      std::string socr = cls_.qSOCR().Str(1);
      TypeWordLeft = TypeWordPos > ObjEnd && NameWordAfter(TypeWordPos);
      std::string typed =
          TypeWordPos == -1 || TypeWordLeft ? std::string() : s_.FWords[TypeWordPos].Str();
      log.LogError(kErrorType, pass_start,
                   "Замена сокращения " + Quoted(typed) + " на  " + Quoted(socr));
      if (TypeWordPos >= pass_start && !TypeWordLeft) s_.FWords[TypeWordPos].SetText(socr);
      IDS = t;
    }
  }
  if (!found) {
    log.LogError(kErrorObject, pass_start, " Не найдены коды");
    return false;
  }

  // qCLADR stands on the object's row R.
  fb::Query& q = cls_.qCLADR();
  TKladrCodes r;
  for (int level = 0; level < 4; ++level) r[level] = q.Int(3 + level);
  q.Next();
  if (!q.Eof() && q.Int(1) == IDN && q.Int(2) == IDS &&
      (Context.Codes.CODREG != -1 || r.CODREG != Base.CODREG)) {
    // A second object of the same name and type: the context is not narrowed by either.
    std::string codes;
    for (int level = 0; level < 5; ++level) {
      if (level > 0) codes += ", ";
      codes += std::to_string(q.Int(3 + level));
    }
    log.LogError(kErrorConflict, pass_start, " Еще Коды " + codes);
    return true;
  }
  for (int level = 0; level < 4; ++level)
    if (Context.Codes[level] <= 0) Context.Codes[level] = r[level];
  return true;
}

}  // namespace norvik::wordindex
