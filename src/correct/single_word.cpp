// The single-word step of the segment loop: a word alone in its segment is looked up as
// a name, corrected by sound when needed, and given the type of its classifier object.
#include <string>

#include "classifier/address_hints.h"
#include "classifier/fb/query.h"
#include "correct/address_corrector.h"
#include "correct/text_bits.h"
#include "text/word_list.h"

namespace norvik::correct {

namespace {

constexpr std::size_t kShortWord = 2;  // words this short that are no name are removed

}  // namespace

void AddressCorrector::SingleWordStep() {
  const std::string w = Text(st_.Pos);
  TWordItem& it = Item(st_.Pos);
  if (w.empty()) {
    ++st_.Pos;
    return;
  }
  if (it.Kind == kKindNumber) {
    // A postal index written later in the text takes the place before the place part.
    if (!st_.IndexFound && w.size() == 6 && st_.PlaceFirst > 1) {
      Item(st_.PlaceFirst - 1) = it;
      it.SetText({});
      it.Kind = kKindEmpty;
    }
    Error(kErrorConflict, "Пропущено число " + Quoted(w));
    ++st_.Pos;
    return;
  }
  TKladrCodes& context = Found().Codes;
  TKladrCodes& index = st_.IndexCodes.Codes;
  fb::Query& qn = cls_.qNAME();
  bool ok;
  if (!ctx_) {
    ok = cls_.FindName(w);
  } else if (st_.Pos == st_.PlaceFirst && st_.IndexFound) {
    // Within the index's area, widened to its district and then its region; the
    // widened codes stay so for the rest of the run.
    ok = cls_.FindObjectByName(index, w);
    if (!ok && index.CODTOWN + index.CODPUNKT > 0) {
      index.CODTOWN = index.CODPUNKT = index.CODSTREET = 0;
      ok = cls_.FindObjectByName(index, w);
    }
    if (!ok && index.CODDISTR > 0) {
      index.CODDISTR = 0;
      ok = cls_.FindObjectByName(index, w);
    }
    if (!ok) ok = cls_.FindObjectByName(context, w);
  } else {
    ok = cls_.FindObjectByName(context, w);
  }
  if (!ok) {
    if (w.size() <= kShortWord) {
      if (context.CODSTREET < 0) Error(kErrorName, "Одиночное слово " + Quoted(w) + " удалено ");
      it.SetText({});
      it.Kind = kKindEmpty;
    } else if (!ctx_) {
      ok = cls_.FindNameBySound(w);
      if (ok) {
        const std::string now = qn.Str(1);
        Error(kErrorName, "Одиночное слово " + Quoted(w) + " исправлено в " + Quoted(now));
        it.SetText(now);
        if (it.Sep != kSepComma) it.Sep = kSepSpace;
      }
    } else {
      ok = cls_.FindObjectBySound(context, w);
      if (ok) {
        const std::string now = qn.Str(1);
        Error(kErrorName, "Одиночное слово " + Quoted(w) + " исправлено в " + Quoted(now));
        it.SetText(now);
      } else {
        const std::size_t d = w.find('-');
        if (d != std::string::npos && d > 0) {
          ok = cls_.FindObjectLike(index, w.substr(0, d), w.substr(d + 1));
          if (ok) it.SetText(qn.Str(1));
        }
      }
    }
  }
  if (!ok) {
    Error(kErrorName, "Не найдено слово " + Quoted(w));
    ++st_.Pos;
    return;
  }
  st_.NameIdn = qn.Int(2);
  st_.NameStart = st_.NameEnd = st_.Pos;
  if (ctx_) {
    // The type of the most local object of this name.
    int32_t type = -1;
    if (st_.Pos == st_.PlaceFirst && context.CODREG <= 0) {
      // The first word of the place part that is a region's name is the region (the
      // query then stands on the region's row).
      type = RegionTypeOfName(cls_, st_.NameIdn);
    }
    if (type > 0) {
      // The region's type, taken above.
    } else if (st_.IndexFound && context.CODREG <= 0) {
      type = cls_.FindBestTypeForName(st_.IndexCodes, st_.NameIdn);
      if (type <= 0 && index.CODDISTR > 0) {
        index.CODDISTR = index.CODTOWN = index.CODPUNKT = 0;
        type = cls_.FindBestTypeForName(st_.IndexCodes, st_.NameIdn);
      }
      if (type <= 0) type = cls_.FindBestTypeForName(Found(), st_.NameIdn);
    } else {
      type = cls_.FindBestTypeForName(Found(), st_.NameIdn);
    }
    if (type > 0) {
      st_.TypeIds = type;
      st_.TypePos = st_.Pos + 1;
      InsertTypeWord(type, st_.Pos + 1, &cls_.qCLADR());
      ConfirmObject();
    }
    return;
  }
  bool has = false;
  fb::Query* row = nullptr;
  if (!st_.RegionFound && !st_.TownFound && EndsWith(it.Text(), "Я")) {
    // A region written without its type.
    has = cls_.FindRegionByName(st_.NameIdn);
    if (has) {
      st_.TypeIds = cls_.FRegionSocrId;
      row = &qn;
    }
  }
  if (!has) {
    fb::Query& qc = cls_.qCLADR();
    has = cls_.FindCladrByName(st_.NameIdn);
    st_.TypeIds = has ? qc.Int(2) : 0;
    if (has && st_.TypeIds == cls_.FRegionSocrId && st_.RegionFound) {
      // A second region of the same name is not wanted.
      qc.Next();
      if (!qc.Eof()) st_.TypeIds = qc.Int(2);
    }
    row = &qc;
  }
  if (has) {
    st_.TypePos = st_.Pos + 1;
    InsertTypeWord(st_.TypeIds, st_.Pos + 1, row);
    ConfirmObject();
    if (st_.TypeIds == cls_.FRegionSocrId) st_.RegionFound = true;
    if (st_.TypeIds == cls_.FDistrictSocrId) st_.DistrictTypeSeen = true;
  } else {
    Error(kErrorName, "Не найдена пара к слову " + Quoted(w));
    ++st_.Pos;
  }
}

}  // namespace norvik::correct
