// Name search over a span of words within the codes of the context: object lookups
// instead of bare names, no number suffixes and no swapping.
#include <string>
#include <string_view>

#include "classifier/fb/query.h"
#include "correct/address_corrector.h"
#include "correct/text_bits.h"
#include "text/word_list.h"

namespace norvik::correct {

namespace {

// Looks for the longest run of words that names an object within the confirmed codes. The span
// loses one word per pass, from the end the caller picks, until a lookup succeeds or no words
// remain. A hit leaves its bounds and name id in st_, which the segment steps read next; NameEnd
// staying 0 means nothing was found.
constexpr std::size_t kMaxPhrase = 40;

}  // namespace

bool AddressCorrector::FindNameInSpanContext(int first, int last, bool shrink_from_right) {
  TWordList& w = s_.FWords;
  const TKladrCodes& context = Found().Codes;
  fb::Query& qn = cls_.qNAME();
  st_.NameEnd = 0;
  if (first < 1) first = 1;
  int noted = OrdinalPass(first, last);
  while (st_.NameEnd == 0 && first <= last) {
    const std::string phrase = JoinWords(w, first, last);
    if (phrase.size() <= kMaxPhrase) {
      bool ok = cls_.FindObjectByName(context, phrase);
      if (!ok && (w[last].Sep == kSepDot || w[last].Sep == kSepDotSpace))
        ok = cls_.FindObjectByName(context, phrase + ".");
      if (ok) {
        st_.NameEnd = last;
        st_.NameStart = first;
        st_.NameIdn = qn.Int(2);
      } else if (noted > 0 && first < last) {
        // Once the noted position is no longer at either edge of the phrase, it is cleared, which
        // turns this branch off for the shorter phrases that follow.
        if (noted != first && noted != last) {
          noted = 0;
        } else if (noted == first) {
          const std::string t = Text(first);
          const std::string rest = JoinWords(w, first + 1, last);
          if (!rest.empty() && rest.size() <= kMaxPhrase) {
            bool done = false;
            if (AboveNine(t) && (cls_.FindObjectLike(context, t, " " + rest) ||
                                 cls_.FindObjectLike(context, t, "-" + rest))) {
              AcceptInitialExpansion(first, last, "Замена сокращения", t, qn);
              done = true;
            }
            if (!done && last - first == 1 && cls_.FindObjectLike(context, rest + " " + t, ""))
              AcceptInitialExpansion(first, last, "Замена названия", t + " " + rest, qn);
          }
        }
      } else if (first == last) {
        const std::string t = Text(first);
        const std::size_t d = t.find('-');
        // One side of the dash must exceed two bytes: lengths 3 and 1 pass, 2 and 2 do not. This
        // lookup takes no context codes, unlike the ones above.
        if (d != std::string::npos && d > 0 && d + 1 < t.size() &&
            (d > 2 || t.size() - d - 1 > 2) && cls_.FindNameLike(t.substr(0, d), t.substr(d + 1))) {
          w[first].SetText(qn.Str(1));
          st_.NameEnd = last;
          st_.NameStart = first;
          st_.NameIdn = qn.Int(2);
        }
      }
    }
    // Phrases over kMaxPhrase also come here, so they are shortened without a lookup.
    if (st_.NameEnd == 0) {
      if (shrink_from_right)
        --last;
      else
        ++first;
    }
  }
  return st_.NameEnd > 0;
}

}  // namespace norvik::correct
