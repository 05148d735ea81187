#include "text/word_list.h"

#include <algorithm>
#include <utility>

namespace norvik {

namespace {

constexpr char kEndMarker = '\0';

// The byte stream both tokenizers read: each byte is mapped on reading ('Ё' and 'ё' become
// 'Е', both quotation marks a space). After the last byte the current character is the end
// marker and `ended` is true; reading further keeps it there.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) { Next(); }

  char cur() const { return cur_; }
  char prev() const { return prev_; }
  bool ended() const { return ended_; }

  void Next() {
    prev_ = cur_;
    if (pos_ < text_.size()) {
      cur_ = Map(text_[pos_++]);
    } else {
      cur_ = kEndMarker;
      ended_ = true;
    }
  }

 private:
  static char Map(char c) {
    switch (static_cast<unsigned char>(c)) {
      case 0xA8:  // Ё
      case 0xB8:  // ё
        return '\xC5';  // Е
      case '"':
      case '\'': return ' ';
      default: return c;
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
  char cur_ = kEndMarker;
  char prev_ = kEndMarker;
  bool ended_ = false;
};

// Whitespace as the address tokenizer sees it: every byte up to and including the space.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Appends c to the token; bytes past the 63rd are read but not stored.
void Take(TWordItem& item, char c) {
  if (item.Len < kMaxWordLen) item.Buf[item.Len++] = c;
}

// Stores a finished token: the list grows up to 48 items, after that every new token
// overwrites position 48.
void Store(TWordList& list, const TWordItem& item) {
  if (list.Count < kMaxWords) ++list.Count;
  list[list.Count] = item;
}

void Reverse(TWordList& list, int from, int to) {
  for (; from < to; ++from, --to) std::swap(list[from], list[to]);
}

}  // namespace

void TWordItem::SetText(std::string_view t) {
  Len = static_cast<uint8_t>(std::min(t.size(), kMaxWordLen));
  std::copy_n(t.data(), Len, Buf.data());
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsLatLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsCyrLetter(char c) { return static_cast<unsigned char>(c) >= 0xC0; }

bool IsLetter(char c) { return IsLatLetter(c) || IsCyrLetter(c); }

void ClearWords(TWordList& list) { list = TWordList{}; }

void SplitAddress(TWordList& list, std::string_view text) {
  ClearWords(list);
  Reader in(text);
  while (!in.ended()) {
    while (!in.ended() && IsBlank(in.cur())) in.Next();
    if (in.ended()) break;

    TWordItem item;
    const char first = in.cur();
    if (IsDigit(first)) {
      item.Kind = kKindNumber;
      while (IsDigit(in.cur())) Take(item, in.cur()), in.Next();
      if (in.cur() == '-' || in.cur() == '/') {
        item.Kind = kKindNumberTail;
        Take(item, in.cur()), in.Next();
        while (IsDigit(in.cur()) || IsLetter(in.cur())) Take(item, in.cur()), in.Next();
      }
    } else if (IsLetter(first)) {
      item.Kind = kKindWord;
      Take(item, first), in.Next();
      while (IsLetter(in.cur()) || in.cur() == '-' || in.cur() == '/') {
        if (in.cur() == '-' || in.cur() == '/') item.Kind = kKindDashWord;
        Take(item, in.cur()), in.Next();
      }
    } else if (first == ',' || first == ';') {
      item.Kind = kKindEmpty;  // the comma itself is the separator below
    } else {
      item.Kind = kKindOther;
      Take(item, first), in.Next();
    }

    if (item.Len > 1 && in.prev() == '-') {
      // A trailing dash belongs to the separator; the character after it stays unread.
      --item.Len;
      item.Buf[item.Len] = 0;
      item.Sep = kSepDash;
    } else {
      const char c = in.cur();
      if (IsBlank(c) || in.ended())
        item.Sep = kSepSpace;
      else if (c == '.')
        item.Sep = kSepDot;
      else if (c == ',' || c == ';')
        item.Sep = kSepComma;
      else if (c == '-')
        item.Sep = kSepDash;
      else
        item.Sep = kSepNone;
      if (item.Sep != kSepNone) {
        in.Next();
        if (item.Sep == kSepDot && in.cur() == ' ' && !in.ended()) {
          in.Next();
          item.Sep = kSepDotSpace;
        }
      }
    }

    if (item.Len == 0) item.Kind = kKindEmpty;
    Store(list, item);
  }
}

void SplitWords(TWordList& list, std::string_view text) {
  ClearWords(list);
  Reader in(text);
  while (!in.ended()) {
    TWordItem item;  // Sep stays 0
    const char first = in.cur();
    if (IsCyrLetter(first)) {
      item.Kind = kKindWord;
      while (IsCyrLetter(in.cur())) Take(item, in.cur()), in.Next();
    } else if (IsLatLetter(first)) {
      item.Kind = kKindWord;
      while (IsLatLetter(in.cur())) Take(item, in.cur()), in.Next();
    } else if (IsDigit(first)) {
      item.Kind = kKindNumber;
      while (IsDigit(in.cur())) Take(item, in.cur()), in.Next();
    } else {
      item.Kind = kKindOther;
      Take(item, first), in.Next();
      if (first == ' ')
        while (in.cur() == ' ') in.Next();  // the end marker is no space
    }
    Store(list, item);
  }
}

std::string JoinWords(const TWordList& list, int from, int to) {
  to = std::min(to, kMaxWords);
  std::string out;
  for (int i = from; i <= to; ++i) {
    const TWordItem& w = list[i];
    out += w.Text();
    if (i == to) break;
    switch (w.Sep) {
      case kSepSpace: out += ' '; break;
      case kSepDot: out += '.'; break;
      case kSepDotSpace: out += ". "; break;
      case kSepComma: out += ','; break;
      case kSepDash: out += '-'; break;
      default: break;  // 0, 1 and anything unknown write nothing
    }
  }
  return out;
}

std::string JoinAllWords(const TWordList& list) { return JoinWords(list, 1, list.Count); }

std::string ConcatWords(const TWordList& list, int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += list[i].Text();
  return out;
}

void InsertItem(TWordList& list, const TWordItem& item, int position) {
  position = std::clamp(position, 1, kMaxWords - 1);
  if (list.Count == kMaxWords) list.Count = kMaxWords - 1;
  for (int i = list.Count; i >= position; --i) list[i + 1] = list[i];
  list[position] = item;
  ++list.Count;
}

void InsertWord(TWordList& list, std::string_view text, uint8_t kind, int position) {
  TWordItem item;
  item.SetText(text);
  item.Kind = kind;
  item.Sep = kSepNone;
  InsertItem(list, item, position);
}

void MoveWords(TWordList& list, int a, int b, int target) {
  const int lo = std::min(a, b), hi = std::max(a, b);
  if (target >= lo && target <= hi) return;
  Reverse(list, lo, hi);
  if (target < lo)
    Reverse(list, target, lo - 1);
  else
    Reverse(list, hi + 1, target);
  Reverse(list, std::min(lo, target), std::max(hi, target));
}

}  // namespace norvik
