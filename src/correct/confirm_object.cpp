// Confirmation of a (name, type) pair against the classifier: the type rewritten when
// another one fits, the type put after the name, the object's codes taken.
#include <algorithm>
#include <string>
#include <vector>

#include "classifier/fb/query.h"
#include "correct/address_corrector.h"
#include "correct/text_bits.h"
#include "text/word_list.h"

namespace norvik::correct {

namespace {

constexpr std::size_t kMaxHomonyms = 64;  // objects of one name and type weighed at most
// Beyond this many objects that fit the codes known, only the postal index tells them
// apart (the look ahead would cost a lookup per object and word).
constexpr std::size_t kMaxLookAhead = 16;
constexpr std::size_t kShortWord = 2;  // words this short name nothing below an object

}  // namespace

int AddressCorrector::PickHomonym(const std::vector<TKladrCodes>& objects, int after) {
  const TWordList& w = s_.FWords;
  const TKladrCodes& known = Found().Codes;
  auto fits = [&](const TKladrCodes& o) {  // no code known so far contradicts it
    for (int l = 0; l < 5; ++l)
      if (known[l] > 0 && known[l] != o[l]) return false;
    return true;
  };
  std::size_t fitting = 0;
  for (const TKladrCodes& o : objects) fitting += fits(o) ? 1 : 0;
  const bool look_ahead = fitting <= kMaxLookAhead;
  int best = -1, best_score = -1;
  bool tie = false;
  for (std::size_t k = 0; k < objects.size(); ++k) {
    const TKladrCodes& o = objects[k];
    if (!fits(o)) continue;
    // Words of the rest of the place part that name an object below it ...
    int below = 0;
    for (int i = after + 1; look_ahead && i <= st_.PlaceLast; ++i) {
      const TWordItem& it = w[i];
      if (it.Len <= kShortWord || (it.Kind != kKindWord && it.Kind != kKindDashWord)) continue;
      if (cls_.FindObjectByName(o, it.Text()) ||
          (i < st_.PlaceLast && cls_.FindObjectByName(o, JoinWords(w, i, i + 1))))
        ++below;
    }
    // ... then the levels it shares with the postal index's object.
    int by_index = 0;
    if (st_.IndexFound)
      while (by_index < 5 && st_.IndexCodes.Codes[by_index] == o[by_index]) ++by_index;
    const int score = below * 8 + by_index;
    if (score > best_score) {
      best = static_cast<int>(k);
      best_score = score;
      tie = false;
    } else if (score == best_score) {
      tie = true;
    }
  }
  return tie ? -1 : best;
}

bool AddressCorrector::ConfirmObject() {
  TWordList& w = s_.FWords;
  TParsedAddress& found = Found();
  const bool has_type = st_.TypePos >= 1;
  int hi = st_.NameEnd, lo = st_.NameStart;
  if (has_type) {
    hi = std::max(st_.NameEnd, st_.TypePos);
    lo = std::min(st_.NameStart, st_.TypePos);
  }
  bool ok = ctx_ ? cls_.FindCladrInContext(found.Codes, st_.NameIdn, st_.TypeIds)
                 : cls_.FindCladrByNameType(st_.NameIdn, st_.TypeIds);
  if (!ok && (ctx_ || (st_.TypeIds != cls_.FRegionSocrId && st_.TypeIds != cls_.FDistrictSocrId))) {
    // Another type of this name under the codes known so far.
    int32_t other = cls_.FindTypeInContext(found.Codes, st_.NameIdn);
    if (other > 0 && cls_.FindSocrById(other)) {
      ok = true;
      std::string socr = cls_.qSOCR().Str(1);
      std::string shown = has_type ? Text(st_.TypePos) : std::string();
      Error(kErrorType, "Замена сокращения " + Quoted(shown) + " на  " + Quoted(socr));
      if (has_type) Item(st_.TypePos).SetText(socr);
      st_.TypeIds = other;
    }
  }
  if (ok) {
    fb::Query& q = cls_.qCLADR();
    if (q.Str("LVL") == "5") st_.StreetFound = true;
    if (has_type && st_.NameEnd > st_.TypePos) {
      // The type stands before the name (or inside it): put it behind the name.
      TWordItem type = w[st_.TypePos];
      if (type.Sep == kSepSpace) type.Sep = kSepComma;
      if (w[st_.NameEnd].Sep == kSepComma) w[st_.NameEnd].Sep = kSepSpace;
      for (int i = st_.TypePos; i < st_.NameEnd; ++i) w[i] = w[i + 1];
      w[st_.NameEnd] = type;
      --st_.NameStart;
      if (lo > 1) w[lo - 1].Sep = kSepComma;
    }
    TKladrCodes row;
    for (int l = 0; l < 5; ++l) row[l] = q.Int(3 + l);
    int level = 0;
    for (int l = 0; l < 5; ++l)
      if (row[l] > 0) level = l + 1;
    if (level == 5) st_.StreetFound = true;
    if (level == 3 || level == 4) st_.TownFound = true;
    if (level == 1 || level == 2) st_.RegionFound = true;
    const int32_t idn = q.Int(1), ids = q.Int(2);
    q.Next();
    bool ambiguous = false;
    if (!q.Eof() && q.Int(1) == idn && q.Int(2) == ids) {
      ambiguous = ctx_ || !(found.Codes.CODREG == -1 && row.CODREG == st_.IndexCodes.Codes.CODREG);
    }
    std::string more = " Еще Коды ";
    if (ambiguous) {
      for (int l = 0; l < 5; ++l) {
        if (l > 0) more += ", ";
        more += std::to_string(q.Int(3 + l));
      }
      if (level <= 4) {
        // Settlements of one name and type: the rest of the address and the postal index
        // may tell them apart.
        std::vector<TKladrCodes> objects{row};
        for (; !q.Eof() && q.Int(1) == idn && q.Int(2) == ids && objects.size() < kMaxHomonyms;
             q.Next()) {
          TKladrCodes other;
          for (int l = 0; l < 5; ++l) other[l] = q.Int(3 + l);
          objects.push_back(other);
        }
        const int pick = PickHomonym(objects, hi);
        if (pick >= 0) {
          row = objects[pick];
          ambiguous = false;
        }
      }
    }
    if (ambiguous) {
      Error(kErrorConflict, more);
    } else {
      // A code once set is never overwritten. The free engine leaves the street code.
      const int levels = ctx_ ? 5 : 4;
      for (int l = 0; l < levels; ++l)
        if (found.Codes[l] <= 0) found.Codes[l] = row[l];
    }
    for (int i = lo; i < hi; ++i)
      if (w[i].Sep == kSepComma) w[i].Sep = kSepSpace;
    w[hi].Sep = kSepComma;
  } else {
    Error(kErrorObject, " Не найдены коды");
  }
  st_.Pos = hi + 1;
  return ok;
}

}  // namespace norvik::correct
