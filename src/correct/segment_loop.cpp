// The segment loop: the place part walked segment by segment (a segment ends at the first
// item followed by a comma), each turned into one or more confirmed classifier objects.
#include <string>

#include "classifier/fb/query.h"
#include "correct/address_corrector.h"
#include "correct/text_bits.h"
#include "text/word_list.h"

namespace norvik::correct {

void AddressCorrector::ResolveSegments() {
  const TWordList& w = s_.FWords;
  st_.ScanEnd = st_.PlaceFirst - 1;
  while (st_.ScanEnd < st_.PlaceLast) {
    const int o = st_.ScanEnd;
    st_.ScanEnd = o + 1;
    while (st_.ScanEnd < st_.PlaceLast && w[st_.ScanEnd].Sep != kSepComma) ++st_.ScanEnd;
    st_.Pos = o + 1;
    st_.SegEnd = st_.ScanEnd;
    while (st_.SegEnd >= st_.Pos) {
      st_.NameEnd = 0;
      st_.TypePos = 0;
      const int saved = st_.Pos, saved_end = st_.SegEnd;
      if (st_.SegEnd == st_.Pos)
        SingleWordStep();
      else
        MultiWordStep();
      if (st_.Pos == saved && st_.SegEnd == saved_end) ++st_.Pos;
    }
  }
}

bool AddressCorrector::TakeOwnType(bool confirm) {
  fb::Query& qc = cls_.qCLADR();
  if (!cls_.FindCladrByName(st_.NameIdn)) return false;
  st_.TypeIds = qc.Int(2);
  st_.TypePos = st_.NameEnd + 1;
  InsertTypeWord(st_.TypeIds, st_.NameEnd + 1, &qc);
  if (confirm) ConfirmObject();
  return true;
}

void AddressCorrector::MultiWordStep() {
  const int saved = st_.Pos;
  bool has = false;
  // In export formats the type stands last in short segments.
  const int short_segment = ctx_ ? 4 : 3;
  if (st_.CommaForm && st_.SegEnd - st_.Pos <= short_segment)
    has = FindTypeWord(st_.SegEnd, st_.SegEnd);
  if (!has) has = FindTypeWord(st_.Pos, st_.SegEnd);
  if (!has) {
    NoTypeWord();
    return;
  }
  st_.IsRegionType = st_.TypeIds == cls_.FRegionSocrId;
  st_.IsDistrictType = st_.TypeIds == cls_.FDistrictSocrId;
  if (!ctx_) {
    if (st_.IsRegionType) st_.RegionFound = true;
    if (st_.IsDistrictType) st_.DistrictTypeSeen = true;
  }
  if (st_.TypePos > st_.Pos)
    NameBeforeType(saved);
  else
    TypeFirst();
}

bool AddressCorrector::TypeBelongsToNameAfter() {
  if (st_.TypePos >= st_.SegEnd) return false;
  const TKladrCodes& known = Found().Codes;
  auto has_object = [&](int32_t idn, int32_t ids) {
    return ctx_ ? cls_.FindCladrInContext(known, idn, ids) : cls_.FindCladrByNameType(idn, ids);
  };
  const int32_t before = st_.NameIdn;
  if (has_object(before, st_.TypeIds)) return false;
  // The name before has objects of other types where the address places it ...
  if (cls_.FindTypeInContext(known, before) <= 0) return false;
  // ... and the words after the type word name an object of that type.
  if (!cls_.FindName(JoinWords(s_.FWords, st_.TypePos + 1, st_.SegEnd))) return false;
  return has_object(cls_.qNAME().Int(2), st_.TypeIds);
}

void AddressCorrector::NameBeforeType(int saved) {
  TWordList& w = s_.FWords;
  fb::Query& qn = cls_.qNAME();
  bool ok = FindNameInSpan(st_.Pos, st_.TypePos - 1, false);
  if (!ok) {
    // The type word may belong to the name.
    ok = FindNameInSpan(st_.Pos, st_.TypePos, false);
    if (ok && st_.NameEnd == st_.TypePos) {
      st_.TypePos = 0;
      TakeOwnType(false);
    }
  }
  if (!ok && w[st_.Pos].Kind == kKindNumber && w[st_.Pos].Sep == kSepSpace) {
    // A bare number before a word: an ordinal written without its ending.
    const std::string was = Text(st_.Pos);
    w[st_.Pos].SetText(was + "-Й");
    ok = FindNameInSpan(st_.Pos, st_.TypePos - 1, false);
    if (!ok) w[st_.Pos].SetText(was);
  }
  if (!ok && st_.TypePos == st_.Pos + 1) {
    // One word before the type: a region or district name in another case, or misspelt.
    const std::string old = Text(st_.Pos);
    std::string word = old;
    if (st_.IsRegionType && EndsWith(word, "ОЙ")) {
      word.replace(word.size() - 2, 2, "АЯ");
    } else if (st_.IsDistrictType && EndsWith(word, "ОГО")) {
      word.replace(word.size() - 3, 3, "ИЙ");
    }
    const int32_t codreg = Found().Codes.CODREG;
    if (!ctx_) {
      if (st_.IsRegionType) {
        ok = cls_.FindRegionByPrefix(word);
      } else if (st_.IsDistrictType && codreg > 0) {
        ok = cls_.FindDistrictByPrefix(codreg, word);
      }
      if (ok && w[st_.Pos].Sep != kSepComma) w[st_.Pos].Sep = kSepSpace;
      if (!ok) ok = cls_.FindNameBySound(word);
      if (ok) {
        const std::string now = qn.Str(1);
        st_.NameIdn = qn.Int(2);
        st_.NameStart = st_.NameEnd = st_.Pos;
        Error(kErrorName, "Слово " + Quoted(old) + " исправлено в " + Quoted(now));
        w[st_.Pos].SetText(now);
      }
      if (!ok && st_.Pos + 1 < st_.SegEnd) ok = FindNameInSpan(st_.Pos, st_.TypePos - 1, false);
    } else {
      bool always_log = true;
      ok = cls_.FindObjectBySound(Found().Codes, word);
      if (!ok) {
        always_log = false;
        if (st_.IsDistrictType && codreg > 0)
          ok = cls_.FindDistrictByPrefix(codreg, word);
        else if (st_.IsRegionType)
          ok = cls_.FindRegionByPrefix(word);
      }
      if (ok) {
        const std::string now = qn.Str(1);
        st_.NameIdn = qn.Int(2);
        st_.NameStart = st_.NameEnd = st_.Pos;
        if (always_log || old != now)
          Error(kErrorName, "Слово " + Quoted(old) + " исправлено в " + Quoted(now));
        w[st_.Pos].SetText(now);
      }
      if (!ok) ok = FindNameInSpan(st_.Pos, st_.TypePos - 1, false);
    }
  }
  if (ok && st_.NameEnd < st_.TypePos && TypeBelongsToNameAfter()) {
    // The words before the type word are an object of their own; the type word opens the
    // next segment with the name after it.
    w[st_.TypePos - 1].Sep = kSepComma;
    st_.ScanEnd = st_.SegEnd = st_.TypePos - 1;
    return;
  }
  if (ok) {
    if (st_.TypePos < st_.SegEnd && st_.TypePos > st_.Pos) st_.ScanEnd = st_.SegEnd = st_.TypePos;
    if (st_.NameStart > 1) w[st_.NameStart - 1].Sep = kSepComma;
    ConfirmObject();
    int shift = 0;
    if (st_.IsRegionType && saved > st_.PlaceFirst) {
      // The region goes first. Only the segment as far as it was worked moves: words it
      // was cut from stay where the loop will reach them.
      MoveWords(w, saved, st_.SegEnd, st_.PlaceFirst);
      shift = saved - st_.PlaceFirst;
    }
    if (saved < st_.NameStart) {
      // The words before the name are worked again as a segment of their own.
      st_.NameEnd = 0;
      st_.TypePos = 0;
      st_.SegEnd = st_.NameStart - 1 - shift;
      st_.Pos = saved - shift;
    }
    return;
  }
  const std::string words = JoinWords(w, st_.Pos, st_.TypePos - 1);
  if (st_.IsRegionType)
    s_.Log().LogText("Не найдено название области " + Quoted(words));
  else if (st_.IsDistrictType)
    s_.Log().LogText("Не найдено название района " + Quoted(words));
  else
    s_.Log().LogText("Есть неопознанный остаток " + Quoted(words));
  if (st_.TypePos < st_.SegEnd && FindNameInSpan(st_.TypePos + 1, st_.SegEnd, true)) {
    // A name after the type: the type was written before its name.
    if (ConfirmObject()) {
      if (st_.TypePos > 1) w[st_.TypePos - 1].Sep = kSepComma;
      if (st_.NameEnd < st_.ScanEnd) st_.ScanEnd = st_.NameEnd;
      st_.SegEnd = st_.TypePos - 1;
    }
    st_.Pos = saved;
  }
  if (FindNameInSpan(st_.Pos, st_.TypePos - 2, true)) {
    s_.Log().LogText("остался неопознанный остаток");
    st_.TypePos = 0;
    TakeOwnType(true);
  } else {
    if (st_.NameEnd == 0) s_.Log().LogText("не подобрано имя к типу " + Quoted(Text(st_.TypePos)));
    st_.Pos = st_.TypePos + 1;
  }
}

void AddressCorrector::TypeFirst() {
  if (FindNameInSpan(st_.TypePos + 1, st_.SegEnd, true)) {
    ConfirmObject();
    return;
  }
  // No name after the type: the type word gets back the form it was written in.
  if (!st_.TypeOrigText.empty() && Text(st_.TypePos) != st_.TypeOrigText)
    Item(st_.TypePos).SetText(st_.TypeOrigText);
  if (!FindNameInSpan(st_.Pos, st_.SegEnd, true)) {
    s_.Log().LogText("нет справа имени к типу " + Quoted(Text(st_.TypePos)));
    st_.Pos = st_.TypePos + 1;
    return;
  }
  const bool has = st_.NameEnd < st_.SegEnd && FindTypeWord(st_.NameEnd + 1, st_.SegEnd);
  if (has) {
    if (ctx_) ConfirmObject();
    return;
  }
  fb::Query& qc = cls_.qCLADR();
  if (cls_.FindCladrByName(st_.NameIdn)) {
    st_.TypePos = st_.NameEnd + 1;
    InsertTypeWord(st_.TypeIds, st_.NameEnd + 1, &qc);
    ConfirmObject();
  }
}

void AddressCorrector::NoTypeWord() {
  TWordList& w = s_.FWords;
  while (st_.Pos < st_.SegEnd) {
    if (FindNameInSpan(st_.Pos, st_.SegEnd, true)) {
      if (st_.NameStart > st_.Pos) s_.Log().LogText("остался неопознанный остаток");
      if (st_.NameStart > 1) w[st_.NameStart - 1].Sep = kSepComma;
      if (!TakeOwnType(true)) st_.Pos = st_.NameEnd + 1;
      continue;
    }
    if (ctx_)
      s_.Log().LogText("есть неопознанный остаток " + Text(st_.Pos));
    else
      s_.Log().LogText("есть неопознанный остаток");
    if (FindNameInSpan(st_.Pos + 1, st_.SegEnd, false)) {
      if (st_.NameStart > 1) w[st_.NameStart - 1].Sep = kSepComma;
      if (!TakeOwnType(true)) st_.Pos = st_.NameEnd + 1;
    } else {
      if (ctx_)
        s_.Log().LogText("ничего не найдено в диапазоне: " + JoinWords(w, st_.Pos, st_.SegEnd));
      else
        s_.Log().LogText("ничего не найдено");
      st_.Pos = st_.SegEnd + 1;
    }
  }
}

}  // namespace norvik::correct
