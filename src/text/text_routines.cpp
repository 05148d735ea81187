#include "text/text_routines.h"

#include <cstdio>

#include "text/word_list.h"

namespace norvik {

std::string UpperCyr(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) >= 0xE0)
      c = static_cast<char>(static_cast<unsigned char>(c) - 32);
  return out;
}

std::string FormatKladrCode(const TKladrCodes& codes) {
  char buf[64];  // five 32-bit integers fit with room to spare
  std::snprintf(buf, sizeof buf, "%2.2d%3.3d%3.3d%3.3d%4.4d", codes.CODREG, codes.CODDISTR,
                codes.CODTOWN, codes.CODPUNKT, codes.CODSTREET);
  return std::string(buf).substr(0, 15);
}

namespace {

// One adjective: the beginning its forms share and the list its 2- or 3-letter endings must
// occur in (as a substring).
struct Adjective {
  std::string_view stem;
  std::string_view endings;
  std::string_view letter;
};

constexpr std::string_view kHardEndings = "АЯ ЫЙ ОЕ ОЙ ОГО";
constexpr std::string_view kSoftEndings = "ЯЯ ИЙ ЕЕ ЕЙ ЕГО";

// "big" has ОЙ where the other hard stems have ЫЙ.
constexpr Adjective kBig{"БОЛЬШ", "АЯ ОЙ ОЕ ОЙ ОГО", "Б"};
constexpr Adjective kUpper{"ВЕРХН", kSoftEndings, "В"};
constexpr Adjective kSmall{"МАЛ", kHardEndings, "М"};
constexpr Adjective kLower{"НИЖН", kSoftEndings, "Н"};
constexpr Adjective kMiddle{"СРЕДН", kSoftEndings, "С"};
constexpr Adjective kOld{"СТАР", kHardEndings, "С"};

std::string Match(std::string_view word, const Adjective& a) {
  if (!word.starts_with(a.stem)) return {};
  std::string_view ending = word.substr(a.stem.size());
  if (ending.size() < 2 || ending.size() > 3) return {};
  if (a.endings.find(ending) == std::string_view::npos) return {};
  return std::string(a.letter);
}

}  // namespace

std::string AbbreviateAdjective(std::string_view word) {
  word = word.substr(0, kMaxWordLen);
  if (word.size() < 5 || word.size() > 8) return {};
  switch (word[0]) {
    case 'Б': return Match(word, kBig);
    case 'В': return Match(word, kUpper);
    case 'М': return Match(word, kSmall);
    case 'Н': return Match(word, kLower);
    case 'С': return word.starts_with(kMiddle.stem) ? Match(word, kMiddle) : Match(word, kOld);
    default: return {};
  }
}

}  // namespace norvik
