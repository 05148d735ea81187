// Postal-index reconciliation at the end of a run: when nothing of region or district
// level was recognised, the names of the index's region (and district or town) are put
// after the index, or the index is replaced by the one of the region found.
#include <string>

#include "classifier/fb/query.h"
#include "correct/address_corrector.h"
#include "correct/index_sql.h"
#include "text/word_list.h"

namespace norvik::correct {

namespace {

// Lowest postal index of a real (six-digit) index range.
constexpr int32_t kSixDigits = 100000;

}  // namespace

void AddressCorrector::ReconcileIndex() {
  if (st_.RegionFound || st_.DistrictTypeSeen || !st_.IndexFound) return;
  fb::Query& q = cls_.qTMP();
  TKladrCodes& index = st_.IndexCodes.Codes;
  TParsedAddress& found = Found();
  // Puts the first column of the row just read after the postal index.
  auto insert_after_index = [&]() {
    TWordItem item;
    item.SetText(q.Str(1));
    item.Kind = kKindDashWord;
    item.Sep = kSepComma;
    InsertItem(s_.FWords, item, st_.IndexPos + 1);
  };
  auto region_name = [&]() {
    q.SetSQL(sql::kRegionText);
    q.SetParam("CODREG", index.CODREG);
    q.Execute();
    if (!q.Eof()) insert_after_index();
  };
  if (index.CODREG < 1) {
    q.SetSQL(sql::kRegionOfIndex);
    q.SetParam("IDX", st_.IndexValue);
    q.Execute();
    if (!q.Eof()) index.CODREG = q.Int(1);
  }
  if (!ctx_ && index.CODREG == found.Codes.CODREG && index.CODDISTR == found.Codes.CODDISTR) {
    if (index.CODDISTR == 0 && st_.TownFound && found.Codes.CODTOWN == index.CODTOWN) {
      // The town is in the address already: only its region is missing.
      region_name();
      return;
    }
    if (index.CODDISTR != 0) {
      q.SetSQL(sql::kDistrictText);
      q.SetParam("CODREG", index.CODREG);
      q.SetParam("CODDISTR", index.CODDISTR);
    } else {
      q.SetSQL(sql::kTownText);
      q.SetParam("CODREG", index.CODREG);
      q.SetParam("CODTOWN", index.CODTOWN);
    }
    q.Execute();
    if (!q.Eof()) {
      insert_after_index();
      // The region stands before the district or town.
      if (index.CODDISTR > 0 || index.CODTOWN > 0) region_name();
    }
    return;
  }
  if (ctx_ && (found.Codes.CODREG == index.CODREG || found.Codes.CODREG < 1)) {
    region_name();
    return;
  }
  if (ctx_ || index.CODREG != found.Codes.CODREG) {
    q.SetSQL(sql::kDistrictIndex);
    q.SetParam("CODREG", found.Codes.CODREG);
    q.SetParam("CODDISTR", found.Codes.CODDISTR);
    q.Execute();
    if (ctx_) {
      if (!q.Eof()) found.Index = q.Int(1);
      if (found.Index >= kSixDigits) Item(st_.IndexPos).SetText(std::to_string(found.Index));
    } else if (!q.Eof() && q.Int(1) >= kSixDigits) {
      Item(st_.IndexPos).SetText(std::to_string(q.Int(1)));
    }
  }
}

}  // namespace norvik::correct
