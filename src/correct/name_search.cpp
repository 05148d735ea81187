// Name search over a span of words: ordinal endings normalised, then the span and ever
// shorter spans tried in a fixed series of written forms.
#include <string>
#include <string_view>

#include "classifier/fb/query.h"
#include "correct/address_corrector.h"
#include "correct/text_bits.h"
#include "text/word_list.h"

namespace norvik::correct {

namespace {

constexpr std::size_t kMaxPhrase = 40;  // the longest name CLNAME holds

// The normalised form of an ordinal ending (the text after the leading digits, at most
// three characters), or "" when it stays as written.
std::string_view OrdinalEnding(std::string_view e) {
  if (e == "Й" || e == "ЫЙ" || e == "-ИЙ" || e == "-ОЙ" || e == "ИЙ" || e == "ОЙ") return "-Й";
  if (e == "АЯ" || e == "Я" || e == "-АЯ") return "-Я";
  if (e == "ОЕ" || e == "ЫЕ" || e == "-ОЕ" || e == "-ЫЕ") return "-Е";
  return {};
}

// The text before the first dash (all of it when there is none).
std::string BeforeDash(const std::string& s) { return s.substr(0, s.find('-')); }

// Position of a dash that is neither the first nor the last character, or npos.
std::size_t InnerDash(std::string_view s) {
  std::size_t d = s.find('-');
  if (d == std::string_view::npos || d == 0 || d + 1 >= s.size()) return std::string_view::npos;
  return d;
}

}  // namespace

bool AddressCorrector::FindNameInSpan(int first, int last, bool shrink_from_right) {
  return ctx_ ? FindNameInSpanContext(first, last, shrink_from_right)
              : FindNameInSpanFree(first, last, shrink_from_right);
}

int AddressCorrector::OrdinalPass(int first, int last) {
  int noted = 0;
  for (int i = first; i <= last; ++i) {
    std::string t = Text(i);
    if (StartsWithDigit(t)) {
      if (t.size() == 1) noted = i;
      std::size_t n = 0;
      while (n < t.size() && t[n] >= '0' && t[n] <= '9') ++n;
      std::string_view e = std::string_view(t).substr(n, 3);
      std::string_view to = OrdinalEnding(e);
      if (!to.empty()) {
        std::string now = t.substr(0, n) + std::string(to);
        Item(i).SetText(now);
        s_.Log().LogError(kErrorName, first, WordReplaced(t, now));
        // The context engine also takes a rewritten ordinal as the noted item.
        if (ctx_) noted = i;
      }
    } else if (t.size() == 1) {
      noted = i;
    }
  }
  return noted;
}

void AddressCorrector::AcceptInitialExpansion(int first, int last, const std::string& message_word,
                                              const std::string& shown, fb::Query& q) {
  TWordList& w = s_.FWords;
  st_.NameEnd = last;
  st_.NameStart = first;
  std::string found = q.Str(1);
  st_.NameIdn = q.Int(2);
  w[first].SetText(found);
  if (w[first].Sep != kSepComma) w[first].Sep = kSepSpace;
  for (int i = first + 1; i <= last; ++i) {
    w[i].SetText({});
    w[i].Kind = kKindEmpty;
    if (w[i].Sep != kSepComma) w[i].Sep = kSepNone;
  }
  s_.Log().LogError(kErrorName, first,
                    message_word + " " + Quoted(shown) + "  на " + Quoted(found));
}

bool AddressCorrector::FindNameInSpanFree(int first, int last, bool shrink_from_right) {
  TWordList& w = s_.FWords;
  st_.NameEnd = 0;
  if (first < 1) first = 1;
  int noted = OrdinalPass(first, last);
  fb::Query& qn = cls_.qNAME();
  // "-Я" after a number when the segment's type is a street, else "-Й".
  auto suffix = [&]() -> std::string {
    return (st_.TypePos > 0 && Text(st_.TypePos) == "УЛ") ? "-Я" : "-Й";
  };
  while (st_.NameEnd == 0 && first <= last) {
    const std::string phrase = JoinWords(w, first, last);
    bool ok = false;
    const int items = last - first + 1;
    if (phrase.size() <= kMaxPhrase) {
      if (w[last].Sep == kSepDot || w[last].Sep == kSepDotSpace) ok = cls_.FindName(phrase + ".");
      if (!ok) ok = cls_.FindName(phrase);
      if (!ok && w[first].Kind == kKindNumber && phrase.size() < kMaxPhrase - 2) {
        const std::string was = Text(first);
        w[first].SetText(was + "-Й");
        ok = cls_.FindName(JoinWords(w, first, last));
        if (!ok) w[first].SetText(was);
      }
    }
    if (!ok && first < last) {
      if (StartsWithDigit(phrase) && items <= 3 && w[first].Kind != kKindNumber) {
        const std::string number = BeforeDash(Text(first));
        ok = cls_.FindName(number + " " + JoinWords(w, first + 1, last));
        if (ok) w[first].SetText(number);
      } else if (w[last].Kind == kKindNumber) {
        const std::string sfx = suffix();
        ok = cls_.FindName(phrase + sfx);
        if (ok) w[last].SetText(Text(last) + sfx);
      }
    }
    if (!ok && items == 2) {
      // The two words in the opposite order.
      const std::string a = Text(first), b = Text(last);
      const std::string swapped = b + " " + a;
      if (!b.empty() && StartsWithDigit(b) && w[last].Kind != kKindNumber) {
        const std::string number = BeforeDash(b);
        if (swapped.size() <= kMaxPhrase) {
          ok = cls_.FindName(number + " " + a);
          if (ok) w[last].SetText(number);
        }
      } else if (w[first].Kind == kKindNumber) {
        const std::string sfx = suffix();
        if (swapped.size() <= kMaxPhrase) {
          ok = cls_.FindName(swapped + sfx);
          if (ok) w[first].SetText(a + sfx);
        }
      } else if (swapped.size() <= kMaxPhrase) {
        ok = cls_.FindName(swapped);
      }
      if (ok) {
        const std::string x = Text(first), y = Text(last);
        w[first].SetText(y);
        w[last].SetText(x);
      }
    }
    if (!ok && items == 1) {
      const std::string t = Text(first);
      const std::size_t d = InnerDash(t);
      if (d != std::string::npos) {
        ok = cls_.FindNameLike(t.substr(0, d), t.substr(d + 1));
        if (ok) w[first].SetText(qn.Str(1));
      }
    }
    if (ok) {
      st_.NameEnd = last;
      st_.NameStart = first;
      st_.NameIdn = qn.Int(2);
    } else if (noted > 0) {
      if (noted < first || noted > last) {
        noted = 0;
      } else if (noted == first) {
        const std::string rest = JoinWords(w, first + 1, last);
        const std::string t = Text(first);
        // A lone initial needs the words it abbreviates: with nothing after it any name
        // holding a space would match.
        if (rest.size() <= kMaxPhrase && !rest.empty()) {
          if (AboveNine(t) && cls_.FindNameLike(t, " " + rest)) {
            AcceptInitialExpansion(first, last, "Замена сокращения", t, qn);
          } else if (items == 2 && cls_.FindNameLike(rest + " " + t, "")) {
            AcceptInitialExpansion(first, last, "Замена названия", t + " " + rest, qn);
          } else if (AboveNine(t) && rest.size() > 4 &&
                     cls_.FindObjectLike(Found().Codes, t, rest.substr(0, 4))) {
            AcceptInitialExpansion(first, last, "Замена сокращения", t, qn);
          }
        }
      }
    }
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
