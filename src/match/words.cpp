#include "match/internal/words.h"

#include <algorithm>
#include <array>
#include <bit>

namespace norvik::match {

char FoldLetter(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0xE0) return static_cast<char>(u - 32);
  if (u == 0xA8 || u == 0xB8) return '\xC5';
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  return c;
}

bool IsJoiningWord(std::string_view w) { return w == "ИМ" || w == "ИМЕНИ"; }

bool IsOrdinalEnding(std::string_view s) {
  static const std::array<std::string_view, 14> endings = {
      "Я", "Й", "ИЙ", "АЯ", "ЯЯ", "ОЙ", "ЫЙ", "ЕЙ", "ОЕ", "ЕЕ", "ГО", "ОГО", "ЕГО", "ТЬ"};
  return std::find(endings.begin(), endings.end(), s) != endings.end();
}

std::vector<std::string> NameWords(std::string_view name) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < name.size()) {
    char c = FoldLetter(name[i]);
    if (IsDigitChar(c)) {
      size_t b = i;
      while (i < name.size() && IsDigitChar(name[i])) ++i;
      words.emplace_back(name.substr(b, i - b));
      // An ordinal ending after the number, with or without a hyphen, is dropped.
      size_t j = i < name.size() && name[i] == '-' ? i + 1 : i;
      size_t k = j;
      std::string letters;
      while (k < name.size() && (IsCyr(name[k]) || name[k] == '\xA8' || name[k] == '\xB8'))
        letters += FoldLetter(name[k++]);
      if (!letters.empty() && IsOrdinalEnding(letters)) i = k;
      continue;
    }
    if (IsCyr(c) || IsLat(c) || c == '\xC5') {
      std::string w;
      while (i < name.size()) {
        char d = FoldLetter(name[i]);
        if (!(IsCyr(d) || IsLat(d))) break;
        w += d;
        ++i;
      }
      if (!IsJoiningWord(w)) words.push_back(std::move(w));
      continue;
    }
    ++i;
  }
  return words;
}

namespace {

// Case and adjective endings of Russian names, longest first where one contains another.
const std::array<std::string_view, 44>& Endings() {
  static const std::array<std::string_view, 44> endings = {
      "ОГО", "ЕГО", "ОМУ", "ЕМУ", "АМИ", "ЯМИ", "ЫМИ", "ИМИ", "ОЙ", "ЕЙ", "ЫЙ",
      "ИЙ",  "АЯ",  "ЯЯ",  "ОЕ",  "ЕЕ",  "УЮ",  "ЮЮ",  "ЫЕ",  "ИЕ", "ЫХ", "ИХ",
      "ОМ",  "ЕМ",  "ЫМ",  "ИМ",  "АМ",  "ЯМ",  "АХ",  "ЯХ",  "ОВ", "ЕВ", "ОЮ",
      "ЕЮ",  "А",   "Я",   "О",   "Е",   "И",   "Ы",   "У",   "Ю",  "Ь",  "Й"};
  return endings;
}

bool EndsWith(std::string_view w, std::string_view e) {
  return w.size() >= e.size() && w.substr(w.size() - e.size()) == e;
}

}  // namespace

size_t NameWordViews(std::string_view name, std::string_view* out, size_t cap) {
  size_t n = 0, i = 0;
  while (i < name.size() && n < cap) {
    const char c = name[i];
    if (IsDigitChar(c)) {
      size_t b = i;
      while (i < name.size() && IsDigitChar(name[i])) ++i;
      out[n++] = name.substr(b, i - b);
      size_t j = i < name.size() && name[i] == '-' ? i + 1 : i;
      size_t k = j;
      while (k < name.size() && IsCyr(name[k])) ++k;
      if (k > j && IsOrdinalEnding(name.substr(j, k - j))) i = k;
      continue;
    }
    if (IsCyr(c) || IsLat(c)) {
      size_t b = i;
      while (i < name.size() && (IsCyr(name[i]) || IsLat(name[i]))) ++i;
      std::string_view w = name.substr(b, i - b);
      if (!IsJoiningWord(w)) out[n++] = w;
      continue;
    }
    ++i;
  }
  return n;
}

size_t EndingLength(std::string_view w) {
  size_t best = 0;
  for (std::string_view e : Endings())
    if (e.size() > best && w.size() >= e.size() + 3 && EndsWith(w, e)) best = e.size();
  return best;
}

std::vector<std::string> WordStems(std::string_view w) {
  std::vector<std::string> stems{std::string(w)};
  if (w.size() < 4 || IsDigitChar(w[0])) return stems;
  // Every ending the word ends with gives a stem, so two forms of one word always share
  // one: "МУРОМ" gives "МУР" and itself, "МУРОМЕ" gives "МУРОМ".
  for (std::string_view e : Endings()) {
    if (w.size() < e.size() + 3 || !EndsWith(w, e)) continue;
    std::string_view stem = w.substr(0, w.size() - e.size());
    if (std::find(stems.begin(), stems.end(), stem) == stems.end()) stems.emplace_back(stem);
  }
  return stems;
}

bool ShareStem(std::string_view a, std::string_view b) {
  size_t common = 0;
  while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
  auto ending = [](std::string_view rest) {
    if (rest.empty()) return true;
    for (std::string_view e : Endings())
      if (e == rest) return true;
    return false;
  };
  for (size_t k = common; k >= 3 && k + 3 >= common; --k)
    if (ending(a.substr(k)) && ending(b.substr(k))) return true;
  return false;
}

uint64_t TextKey(std::string_view text) {
  uint64_t h = 1469598103934665603ull;
  for (char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

uint64_t ScopedKey(uint32_t parent, std::string_view text) {
  return ScopedKey(parent, TextKey(text));
}

uint64_t ScopedKey(uint32_t parent, uint64_t text_key) {
  uint64_t h = text_key;
  h ^= (uint64_t(parent) + 1) * 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return h;
}

int EditDistance(std::string_view a, std::string_view b, int limit) {
  const int n = int(a.size()), m = int(b.size());
  if (std::abs(n - m) > limit) return limit + 1;
  if (n == 0 || m == 0) return std::max(n, m);
  constexpr int kMax = 64;
  if (n >= kMax || m >= kMax) return a == b ? 0 : limit + 1;
  // Bit-parallel: bit i of a column word stands for the letter a[i]; the columns of the
  // table, one for each letter of b, are carried as vertical steps (+1 in vp, -1 in vn)
  // and the last row's value follows their top bit. Adjacent swaps: a match at (i, j)
  // whose diagonal neighbour (i-1, j-1) pairs the swapped letters and did not grow.
  // The positions of each letter in a; only the entries of letters of a and b are set.
  uint64_t peq[256];
  for (char c : a) peq[static_cast<unsigned char>(c)] = 0;
  for (char c : b) peq[static_cast<unsigned char>(c)] = 0;
  for (int i = 0; i < n; ++i) peq[static_cast<unsigned char>(a[size_t(i)])] |= uint64_t(1) << i;
  const uint64_t top = uint64_t(1) << (n - 1);
  uint64_t vp = ~uint64_t(0), vn = 0, d0 = 0, pm_last = 0;
  int dist = n;
  for (int j = 0; j < m; ++j) {
    const uint64_t pm = peq[static_cast<unsigned char>(b[size_t(j)])];
    const uint64_t swap = ((~d0 & pm) << 1) & pm_last;
    d0 = (((pm & vp) + vp) ^ vp) | pm | vn | swap;
    uint64_t hp = vn | ~(d0 | vp);
    uint64_t hn = d0 & vp;
    dist += (hp & top) != 0;
    dist -= (hn & top) != 0;
    // Each letter of b still to come lowers the distance by one at most.
    if (dist - (m - 1 - j) > limit) return limit + 1;
    hp = (hp << 1) | 1;
    hn <<= 1;
    vp = hn | ~(d0 | hp);
    vn = hp & d0;
    pm_last = pm;
  }
  return std::min(dist, limit + 1);
}

uint64_t LetterSet(std::string_view word) {
  uint64_t set = 0;
  for (char c : word) set |= uint64_t(1) << (static_cast<unsigned char>(c) & 63);
  return set;
}

int LetterEdits(uint64_t a, uint64_t b) {
  return std::max(std::popcount(a & ~b), std::popcount(b & ~a));
}

int TypoLimit(size_t length) {
  if (length < 4) return 0;
  if (length <= 7) return 1;
  if (length <= 12) return 2;
  return 3;
}

}  // namespace norvik::match
