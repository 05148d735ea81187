#include "text/soundex.h"

namespace norvik {

namespace {

// The sound group of a cp1251 letter (either case) as its code letter; 0 for vowels, the
// signs, Й, Ё, Latin letters and every other byte.
char Group(char c) {
  switch (c) {
    case 'Б':
    case 'б':
    case 'П':
    case 'п': return 'P';
    case 'В':
    case 'в':
    case 'Ф':
    case 'ф': return 'F';
    case 'Г':
    case 'г':
    case 'К':
    case 'к':
    case 'Х':
    case 'х': return 'K';
    case 'Д':
    case 'д':
    case 'Т':
    case 'т': return 'T';
    case 'Ж':
    case 'ж':
    case 'Ш':
    case 'ш':
    case 'Щ':
    case 'щ':
    case 'Ч':
    case 'ч': return 'S';
    case 'З':
    case 'з':
    case 'С':
    case 'с':
    case 'Ц':
    case 'ц': return 'Z';
    case 'Л':
    case 'л': return 'L';
    case 'М':
    case 'м':
    case 'Н':
    case 'н': return 'M';
    case 'Р':
    case 'р': return 'R';
    default: return 0;
  }
}

}  // namespace

std::string SoundExC(std::string_view text) {
  if (text.empty()) return {};
  std::string key(1, text[0]);
  char prev = Group(text[0]);
  for (char c : text.substr(1)) {
    if (c >= '0' && c <= '9') {
      key += c;
      prev = 0;
      continue;
    }
    const char g = Group(c);
    if (g != 0 && g != prev) key += g;
    prev = g;  // a dropped byte (g == 0) ends the run
  }
  return key;
}

}  // namespace norvik
