// Type words: groups of tokens that spell a type abbreviation (CLABBR), and the genitive
// district and region forms ("ВЯЗНИКОВСКОГО РАЙОНА", "ВЛАДИМИРСКОЙ ОБЛАСТИ") rewritten
// into the nominative with the standard abbreviation.
#include <string>
#include <string_view>

#include "classifier/type_word_table.h"
#include "text/text_bits.h"
#include "wordindex/word_match.h"

namespace norvik::wordindex {

bool WordMatcher::RewriteGenitiveForm(int p, int q, std::string& group) {
  TWordList& w = s_.FWords;
  // The form's first token takes the abbreviation and the type; its other tokens keep
  // their texts and are marked as the rest of the type word.
  auto mark = [&](std::string_view socr, int32_t ids) {
    group = socr;
    w[p].SetText(socr);
    M[p].IdS = ids;
    for (int k = p + 1; k <= q - 1; ++k) M[k].IdS = kTypeWordTail;
  };
  // The adjective before the form (one token and a space back) into the nominative; its
  // word id is looked up again in any case.
  auto nominative = [&](std::string_view genitive, auto make) {
    if (p <= 2) return;
    TWordItem& adj = w[p - 2];
    std::string t = adj.Str();
    if (t.size() > 3 && EndsWith(t, genitive)) {
      t.resize(t.size() - genitive.size());
      adj.SetText(make(t));
    }
    M[p - 2].IDW = cls_.FindWord(adj.Text());
  };

  bool form = false;
  const std::string_view genitive = classifier::GenitiveTypeOf(group);
  if (genitive == "Р-Н") {
    form = true;
    mark("Р-Н", cls_.FDistrictSocrId);
    nominative("ОГО", [](const std::string& stem) {
      return stem + (stem.back() == 'К' ? "ИЙ" : "ЫЙ");  // ВЯЗНИКОВСКОГО -> ВЯЗНИКОВСКИЙ
    });
  }
  if (genitive == "ОБЛ") {
    form = true;
    mark("ОБЛ", cls_.FRegionSocrId);
    nominative("ОЙ", [](const std::string& stem) { return stem + "АЯ"; });
  }
  return form;
}

void WordMatcher::MarkTypeWords(int first, int last) {
  const TWordList& w = s_.FWords;
  int p = first;
  while (p <= last) {
    while (p <= last && (IsReservedId(M[p].IDW) ||
                         (variant_.SkipNumbersBeforeTypes && w[p].Kind == kKindNumber)))
      ++p;
    // The group runs to the next separator word (ids 0..4), "," or ".".
    int q = p;
    while (q <= last && (M[q].IDW > kLastSeparatorId || M[q].IDW < 0) && Text(q) != "," &&
           Text(q) != ".")
      ++q;
    std::string group = ConcatWords(w, p, q - 1);
    if (!group.empty() && group.size() <= kMaxTypeGroup) {
      if (cls_.FindAbbr(group)) {
        M[p].IdS = cls_.qABBR().Int(2);
      } else if (!HasDigit(group) && RewriteGenitiveForm(p, q, group)) {
        // A form of several tokens, or one from position 3 on, ends the scan.
        if (q - 1 > p || p >= 3) break;
      }
    }
    p = q + 1;
  }
}

int WordMatcher::FirstTypeWord(int first, int last) {
  for (int t = first; t <= last; ++t) {
    if (M[t].IdS > 0) {
      IDS = M[t].IdS;
      return t;
    }
  }
  return -1;
}

}  // namespace norvik::wordindex
