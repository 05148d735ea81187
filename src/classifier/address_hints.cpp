/*
 * The text helpers work on bytes alone; the other two run a lookup, then test the rows it left in
 * qCLADR, since a found row alone does not prove a match.
 */
#include "classifier/address_hints.h"

namespace norvik {

bool IsCountryWord(std::string_view word) { return word == "РОССИЯ" || word == "РФ"; }

std::string JoinDottedTypes(std::string_view t) {
  static constexpr std::string_view kLetters = "ПГТ";
  auto letter = [](char c) { return static_cast<unsigned char>(c) >= 0xC0; };
  std::string out;
  std::size_t i = 0;
  while (i < t.size()) {
    // At the start of a word: П, ".", Г, ".", Т, "." (spaces allowed after the dots).
    std::size_t j = i, k = 0;
    if (i == 0 || !letter(t[i - 1])) {
      for (; k < kLetters.size(); ++k) {
        if (j >= t.size() || t[j] != kLetters[k]) break;
        ++j;
        if (j < t.size() && t[j] == '.') {
          ++j;
          while (k + 1 < kLetters.size() && j < t.size() && t[j] == ' ') ++j;
        } else if (k + 1 < kLetters.size()) {
          break;
        }
      }
    }
    // The last dot is optional, so "П.Г.Т" and "П.Г.Т." both match, but a letter straight after
    // blocks the join.
    if (k == kLetters.size() && (j >= t.size() || !letter(t[j]))) {
      out += kLetters;
      // "П.Г.Т.5" becomes "ПГТ 5": the dropped dot was the only separator.
      if (j < t.size() && t[j] != ' ' && t[j] != ',') out += ' ';
      i = j;
    } else {
      out += t[i++];
    }
  }
  return out;
}

bool IsClassifierIndex(Classifier& cls, int32_t index) {
  if (index < 100000 || index > 999999 || !cls.FindCladrByIndex(index)) return false;
  fb::Query& q = cls.qCLADR();
  return q.Int("IDX") <= index && q.Int("IDXMAX") >= index;
}

int32_t RegionTypeOfName(Classifier& cls, int32_t idn) {
  if (idn <= 0 || !cls.FindCladrRegionsByName(idn)) return -1;
  fb::Query& q = cls.qCLADR();
  for (; !q.Eof(); q.Next()) {
    // Columns 3 to 7 hold the five codes, region first: 33,0,0,0,0 passes, 33,0,5,0,0 does not.
    bool region = q.Int(3) > 0;
    for (int col = 4; col <= 7; ++col) region = region && q.Int(col) == 0;
    if (region) return q.Int(2);
  }
  return -1;
}

}  // namespace norvik
