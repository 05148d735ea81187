#include "classifier/address_hints.h"

namespace norvik {

bool IsCountryWord(std::string_view word) { return word == "РОССИЯ" || word == "РФ"; }

bool IsClassifierIndex(Classifier& cls, int32_t index) {
  if (index < 100000 || index > 999999 || !cls.FindCladrByIndex(index)) return false;
  fb::Query& q = cls.qCLADR();
  return q.Int("IDX") <= index && q.Int("IDXMAX") >= index;
}

int32_t RegionTypeOfName(Classifier& cls, int32_t idn) {
  if (idn <= 0 || !cls.FindCladrByName(idn)) return -1;
  fb::Query& q = cls.qCLADR();
  for (; !q.Eof(); q.Next()) {
    bool region = q.Int(3) > 0;
    for (int col = 4; col <= 7; ++col) region = region && q.Int(col) == 0;
    if (region) return q.Int(2);
  }
  return -1;
}

}  // namespace norvik
