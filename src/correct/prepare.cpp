// Preparation before the segment loop: trailing dashes and commas, the house-number tail,
// the country word and the postal index.
#include <exception>
#include <string>

#include "classifier/address_hints.h"
#include "correct/address_corrector.h"
#include "correct/text_bits.h"
#include "text/word_list.h"

namespace norvik::correct {

namespace {

constexpr std::size_t kLongTail = 12;  // an item this long is never a house part
constexpr int kMaxTailGroups = 3;

// Single house letters: the capitals А..О (cp1251 0xC0..0xCE).
bool IsHouseLetter(const TWordItem& it) {
  if (it.Len != 1 || it.Kind != kKindWord) return false;
  unsigned char c = static_cast<unsigned char>(it.Text()[0]);
  return c >= 0xC0 && c <= 0xCE;
}

// Keyword of a house part in its short form, or the text unchanged.
std::string HouseKeyword(const std::string& w, bool context_engine) {
  if (w == "ДОМ") return "Д";
  if (w == "КВ" || w == "КВАРТИРА" || w == "КОМ" || w == "ОФИС" || w == "ОФ") return "К";
  if (w == "КВАРТ" && !context_engine) return "К";
  if (w == "КОР" || w == "КОРПУС") return "КОРП";
  if (w == "СТРОЕНИЕ" || w == "ВЛАДЕНИЕ") return "СТР";
  return w;
}

bool IsHouseKeyword(const std::string& w) {
  return w == "Д" || w == "К" || w == "СТР" || w == "КОРП" || w == "ВЛД";
}

bool AllLetters(std::string_view s) {
  for (char c : s)
    if (!IsLetter(c)) return false;
  return true;
}

}  // namespace

void AddressCorrector::TrimTrailingDashes() {
  TWordList& w = s_.FWords;
  int commas = 0;
  for (int i = 1; i <= w.Count; ++i) {
    TWordItem& it = w[i];
    std::string_view t = it.Text();
    // A lone "-" (as in «ОКРУГ - ЮГРА») is a word of its own, not a word's trailing dash:
    // emptying it would glue the next word to it and lose the name.
    if (t.size() > 1 && t.back() == '-') {
      it.SetText(t.substr(0, t.size() - 1));
      it.Sep = kSepDash;
    }
    if (it.Sep == kSepComma) ++commas;
  }
  st_.CommaForm = commas > 5;
}

void AddressCorrector::PeelHouseTail() {
  TWordList& w = s_.FWords;
  st_.PlaceLast = w.Count;
  int groups = 0;
  bool moved = true;
  while (moved && groups < kMaxTailGroups) {
    moved = false;
    int cur = st_.PlaceLast;
    bool stepped = false;
    if (cur < 1) break;
    if (w[cur].Len == 0) {
      --cur;
    } else if (w[cur].Len < kLongTail) {
      // A house letter follows its number ("5 А"); a letter after a word is that word's
      // type ("МУРОМ Г", "НИКУЛИНО Д") and stays in the place part.
      if (IsHouseLetter(w[cur]) && cur > 1 &&
          (w[cur - 1].Kind == kKindNumber || w[cur - 1].Kind == kKindNumberTail)) {
        --cur;
        stepped = true;
      }
      if (cur > 0 && w[cur].Len < kLongTail &&
          (w[cur].Kind == kKindNumber || w[cur].Kind == kKindNumberTail)) {
        std::string s = w[cur].Str();
        const std::size_t len = s.size();
        const std::size_t dash = s.find('-');
        const std::size_t d = dash == std::string::npos ? 0 : dash + 1;  // 1-based
        if (d == 1 && len > 1) {
          w[cur].SetText(s.substr(1));
        } else if (d > 1 && d < len && s[d] >= '1' && s[d] <= '9') {
          // "22-1": house 22 and flat 1, with a comma between them.
          TWordItem flat;
          flat.SetText(s.substr(d));
          flat.Kind = kKindDashWord;
          flat.Sep = w[cur].Sep;
          w[cur].SetText(s.substr(0, d - 1));
          w[cur].Sep = kSepComma;
          InsertItem(w, flat, cur + 1);
          ++groups;
        } else if (d > 1 && d < len && !stepped && len - d >= 3) {
          // A number, a dash and a word is a name ("8-МАРТА"), not a house part.
          if (AllLetters(std::string_view(s).substr(d))) ++cur;
        }
        --cur;
        stepped = true;
      }
      // The last item may be a keyword with no number after it, but not when it follows a
      // word: "НИКУЛИНО Д" is a village and its type, not a house.
      const bool after_word =
          cur > 1 && (w[cur - 1].Kind == kKindWord || w[cur - 1].Kind == kKindDashWord);
      if (cur > 0 && (stepped || (groups == 0 && cur == st_.PlaceLast && !after_word))) {
        std::string word = HouseKeyword(w[cur].Str(), ctx_);
        if (IsHouseKeyword(word)) {
          w[cur].SetText(word);
          if (w[cur].Sep == kSepDot || w[cur].Sep == kSepDash) w[cur].Sep = kSepSpace;
          --cur;
          // A keyword glued to the word before it.
          for (int k = 0; k < 2; ++k)
            if (cur > 0 && w[cur].Len > 0 && w[cur].Sep == kSepNone) --cur;
          if ((word == "СТР" || word == "КОРП") && groups <= 1) {
            w[w.Count].Sep = kSepComma;
            TWordItem empty;
            empty.Kind = kKindEmpty;
            empty.Sep = kSepComma;
            InsertItem(w, empty, w.Count + 1);
          }
        }
        // The keyword may have been the first item: nothing stands before it then.
        if (cur > 0 && (w[cur].Sep == kSepSpace || w[cur].Sep == kSepDash)) w[cur].Sep = kSepComma;
      }
    }
    if (cur < st_.PlaceLast) {
      st_.PlaceLast = cur;
      ++groups;
      moved = true;
    }
  }
  if (st_.PlaceLast >= 1 && st_.PlaceLast < w.Count && w[st_.PlaceLast].Sep == kSepSpace)
    w[st_.PlaceLast].Sep = kSepComma;
}

void AddressCorrector::SkipCountryWord() {
  const TWordList& w = s_.FWords;
  if (w.Count < 1 || !(st_.CommaForm || w.Count <= 2)) return;
  std::string_view first = w[1].Text();
  std::string_view six = first.substr(0, 6);
  if (six == "РОССИЯ" || six == "РОССИЙ" || six == "УКРАИН" || six == "МОЛДОВ" || six == "БЕЛОРУ" ||
      first == "РФ")
    st_.PlaceFirst = 2;
}

void AddressCorrector::DropCountryWord() {
  TWordList& w = s_.FWords;
  if (w.Count < 1) return;
  int last = 0;
  if (IsCountryWord(w[1].Text()))
    last = 1;
  else if (w[1].Text() == "РОССИЙСКАЯ" && w.Count >= 2 && w[2].Text() == "ФЕДЕРАЦИЯ")
    last = 2;
  // Emptied, the items keep their places; the address now opens with a comma.
  for (int i = 1; i <= last; ++i) {
    w[i].SetText("");
    w[i].Kind = kKindEmpty;
    w[i].Sep = i == last ? kSepComma : kSepNone;
  }
}

void AddressCorrector::MovePostalIndexToFront() {
  TWordList& w = s_.FWords;
  int first = 1;
  while (first <= w.Count && w[first].Kind == kKindEmpty) ++first;
  if (first > w.Count) return;
  auto six_digits = [&](int i) { return w[i].Kind == kKindNumber && w[i].Len == 6; };
  if (six_digits(first)) return;
  for (int p = first + 1; p <= w.Count; ++p) {
    if (!six_digits(p) || !IsClassifierIndex(cls_, std::stoi(w[p].Str()))) continue;
    MoveWords(w, p, p, first);
    w[first].Sep = kSepComma;
    return;
  }
}

void AddressCorrector::SkipEmptyItems() {
  while (st_.PlaceFirst <= st_.PlaceLast && Item(st_.PlaceFirst).Kind == kKindEmpty)
    ++st_.PlaceFirst;
}

void AddressCorrector::TakePostalIndex() {
  if (st_.PlaceFirst > st_.PlaceLast) return;
  TWordItem& it = Item(st_.PlaceFirst);
  if (it.Kind != kKindNumber) return;
  if (it.Len == 6) {
    try {
      st_.IndexText = it.Str();
      if (it.Sep == kSepSpace) it.Sep = kSepComma;
      st_.IndexPos = st_.PlaceFirst;
      ++st_.PlaceFirst;
      st_.IndexValue = std::stoi(st_.IndexText);
      st_.IndexFound = cls_.FindCladrByIndex(st_.IndexValue);
      if (st_.IndexFound) {
        fb::Query& q = cls_.qCLADR();
        if (q.Int("IDX") <= st_.IndexValue && q.Int("IDXMAX") >= st_.IndexValue) {
          st_.IndexFound = true;
          for (int l = 0; l < 5; ++l) st_.IndexCodes.Codes[l] = q.Int(3 + l);
        }
      }
    } catch (const fb::Fault&) { throw; } catch (const std::exception&) {
      st_.IndexValue = 0;
      st_.IndexPos = 0;
      st_.IndexFound = false;
    }
  } else if (it.Text() == "0") {
    ++st_.PlaceFirst;
  }
}

}  // namespace norvik::correct
