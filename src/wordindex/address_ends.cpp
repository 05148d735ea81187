#include "wordindex/address_ends.h"

#include <string_view>

#include "classifier/address_hints.h"

namespace norvik::wordindex {

namespace {

constexpr std::size_t kLongToken = 12;  // a token this long is never a house part
constexpr std::size_t kLongNumber = 10;  // nor a number this long
constexpr int kMaxGroups = 3;  // house, building, flat
constexpr std::size_t kIndexDigits = 6;

// A single capital between first and last (cp1251 order), both inclusive.
bool IsLetterIn(std::string_view t, unsigned char first, unsigned char last) {
  if (t.size() != 1) return false;
  unsigned char c = static_cast<unsigned char>(t[0]);
  return c >= first && c <= last;
}
constexpr unsigned char kLetterA = 0xC0;  // 'А'
constexpr unsigned char kLetterN = 0xCD;  // 'Н'
constexpr unsigned char kLetterO = 0xCE;  // 'О'

// The designator a house-part word stands for; other words unchanged.
std::string_view Designator(std::string_view t) {
  if (t == "Д" || t == "ДОМ") return "Д";
  if (t == "К" || t == "КВ" || t == "КВАРТИРА" || t == "КОМ" || t == "ОФИС" || t == "ОФ")
    return "К";
  if (t == "КОР" || t == "КОРП" || t == "КОРПУС") return "КОРП";
  if (t == "СТРОЕНИЕ") return "СТР";
  if (t == "ВЛАДЕНИЕ") return "ВЛД";
  return t;
}

// The backward walk over the tail: a cursor with the text t of its token ("" outside the
// list), the group being read and the groups done.
class TailSplitter {
 public:
  explicit TailSplitter(TWordList& words) : w_(words), hi_(words.Count), cur_(words.Count) {
    Load();
  }

  int Run() {
    bool go_on;
    do {
      go_on = Group();
      if (num_ || go_on) {
        hi_ = cur_;
        ++groups_;
      }
    } while (go_on && groups_ < kMaxGroups);
    if (hi_ < w_.Count && TextAt(hi_ + 1) != ",") InsertWord(w_, ",", kKindOther, hi_ + 1);
    return hi_;
  }

 private:
  // Reads one group backwards from the cursor; returns whether the walk goes on.
  bool Group() {
    num_ = false;
    bool letter = false;
    mark_ = cur_;
    if (t_ == " ") Back();
    if (t_ == ",") {
      Back();
      return true;
    }
    if (t_.size() >= kLongToken) return false;
    if (t_ == "ОБЩ" || t_ == "ОБЩЕЖИТИЕ") {
      Back();
      while (t_ == " " || t_ == ".") Back();
    }
    // A house letter: 5Б, 5-Б, 5/Б (the slash becomes a dash). A letter joined by a dash
    // to a word is part of that word (the Н of Р-Н), never a house letter.
    const bool after_dashed_word = TextAt(cur_ - 1) == "-" && KindAt(cur_ - 2) == kKindWord;
    if (KindAt(cur_) == kKindWord && IsLetterIn(t_, kLetterA, kLetterO) && !after_dashed_word) {
      Back();
      if (t_ == " ") Back();
      letter = true;
      if (t_ == "-") {
        Back();
        if (t_ == " ") Back();
      } else if (t_ == "/" && cur_ > 1 && NumberAt(cur_ - 1)) {
        Set("-");
        Back();
      }
    }
    // The number; a dash between two numbers separates two groups.
    if (cur_ > 0 && t_.size() < kLongNumber && NumberAt(cur_)) {
      num_ = true;
      Back();
      if (t_ == "-" && cur_ > 1 && NumberAt(cur_ - 1)) Set(",");
      if (t_ == " ") Back();
    }
    if (t_ == "\\") Set("/");
    // A fraction: 12/5, 12/Б.
    if (t_ == "/") {
      Back();
      if (t_ == " ") Back();
      if (IsLetterIn(t_, kLetterA, kLetterN)) {
        Back();
        if (t_ == " ") Back();
      }
      if (NumberAt(cur_)) {
        Back();
        if (t_ == " ") Back();
      }
    }
    if (t_ == ".") Back();
    if (cur_ <= 0 || (!letter && !num_)) return false;

    // A single character right after a number ends the group there.
    if (cur_ > 1 && t_.size() == 1 && NumberAt(cur_ - 1)) {
      if (t_ == ",") {
        Back();
        while (t_ == " ") Back();
      } else {
        Insert(",", cur_ + 1);
      }
      return true;
    }
    // A designator keeps its text and is followed by a space.
    std::string_view d = Designator(t_);
    if (d == "Д" || d == "К" || d == "КОРП" || d == "СТР" || d == "ВЛД") {
      if (cur_ < hi_) {
        if (TextAt(cur_ + 1) == ".")
          w_[cur_ + 1].SetText(" ");
        else if (TextAt(cur_ + 1) != " ")
          Insert(" ", cur_ + 1);
      }
      if ((d == "СТР" || d == "КОРП" || d == "ВЛД") && groups_ <= 1 && mark_ + 1 >= w_.Count)
        Insert(",", mark_ + 1);
      Back();
    }
    // The boundary before the group becomes a comma.
    if (num_ && cur_ > 1 && t_ != ",") {
      uint8_t kind = KindAt(cur_);
      if (kind == kKindWord || kind == kKindNumber) {
        if (TextAt(mark_ + 1) != ",") Insert(",", mark_ + 1);
      } else if (t_ == " " || t_ == "-" || t_ == "/") {
        Set(",");
        Back();
        while (t_ == " ") Back();
      }
    } else if (t_ == ",") {
      Back();
      while (t_ == " ") Back();
    }
    return true;
  }

  bool Valid(int p) const { return p >= 1 && p <= w_.Count; }
  std::string_view TextAt(int p) const { return Valid(p) ? w_[p].Text() : std::string_view(); }
  uint8_t KindAt(int p) const { return Valid(p) ? w_[p].Kind : uint8_t{kKindEmpty}; }
  bool NumberAt(int p) const { return KindAt(p) == kKindNumber; }
  void Load() { t_ = std::string(TextAt(cur_)); }
  void Back() {
    --cur_;
    Load();
  }
  // The token at the cursor takes text (t follows).
  void Set(std::string_view text) {
    if (Valid(cur_)) w_[cur_].SetText(text);
    t_ = std::string(text);
  }
  // Inserts a one-character token; the group's last token moves with the tokens after
  // the insertion point, so that mark keeps pointing at it.
  void Insert(std::string_view text, int pos) {
    InsertWord(w_, text, kKindOther, pos);
    if (pos <= mark_) ++mark_;
  }

  TWordList& w_;
  int hi_;
  int cur_;
  std::string t_;
  int mark_ = 0;  // last token of the group being read
  int groups_ = 0;
  bool num_ = false;
};

}  // namespace

int SplitHouseTail(TWordList& words) { return TailSplitter(words).Run(); }

int TakePostalIndex(const TWordList& words, std::string& buffer) {
  auto kind = [&](int p) {
    return p >= 1 && p <= words.Count ? words[p].Kind : uint8_t{kKindEmpty};
  };
  int cur = 1;
  while (kind(cur) == kKindOther) ++cur;
  buffer.assign(1, ',');
  if (kind(cur) == kKindNumber && words[cur].Len == kIndexDigits) {
    buffer += words[cur].Text();
    buffer += ',';
    ++cur;
    while (kind(cur) == kKindOther) ++cur;
  }
  return cur;
}

void RemoveWords(TWordList& words, int from, int to) {
  const int n = to - from + 1;
  for (int p = from; p + n <= words.Count; ++p) words[p] = words[p + n];
  for (int p = words.Count - n + 1; p <= words.Count; ++p) words[p] = TWordItem{};
  words.Count -= n;
}

void DropCountryWord(TWordList& words) {
  int first = 1;
  while (first <= words.Count && words[first].Kind == kKindOther) ++first;
  if (first > words.Count) return;
  int last = 0;
  if (IsCountryWord(words[first].Text()))
    last = first;
  else if (words[first].Text() == "РОССИЙСКАЯ" && first + 2 <= words.Count &&
           words[first + 1].Text() == " " && words[first + 2].Text() == "ФЕДЕРАЦИЯ")
    last = first + 2;
  if (last == 0) return;
  while (last < words.Count && words[last + 1].Kind == kKindOther) ++last;
  RemoveWords(words, first, last);
}

}  // namespace norvik::wordindex
