// The word list: an address split into at most 48 tokens and joined back.
//
// Invariants: 0 <= Count <= kMaxWords; every item's text holds at most kMaxWordLen bytes.
// Positions are 1-based (1..48) as in all the engines; items beyond Count are garbage
// unless the list was cleared. No operation allocates.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace norvik {

inline constexpr int kMaxWords = 48;
inline constexpr std::size_t kMaxWordLen = 63;

// Token kinds.
enum : uint8_t {
  kKindEmpty = 0,  // a comma/semicolon not following a token, or an emptied token
  kKindOther = 1,  // any other single character, or (SplitWords) a run of spaces
  kKindWord = 2,  // letters only
  kKindNumber = 3,  // digits only
  kKindNumberTail = 4,  // number followed by '-' or '/' and further letters or digits
  kKindDashWord = 5,  // a word with '-' or '/' after its first letter
  kKindTypeWord = 6,  // a type word inserted by the correction engines
};

// Separators: what followed the token in the source text.
enum : uint8_t {
  kSepNone = 0,
  kSepUnused = 1,
  kSepSpace = 2,  // written back as " "
  kSepDot = 3,  // "."
  kSepDotSpace = 4,  // ". "
  kSepComma = 5,  // ","  (the segment boundary)
  kSepDash = 6,  // "-"
};

struct TWordItem {
  uint8_t Len = 0;
  std::array<char, kMaxWordLen> Buf{};
  uint8_t Kind = 0;
  uint8_t Sep = 0;

  std::string_view Text() const { return {Buf.data(), Len}; }
  std::string Str() const { return std::string(Text()); }
  // Stores the first kMaxWordLen bytes of t.
  void SetText(std::string_view t);
  void Clear() { *this = TWordItem{}; }
};

struct TWordList {
  int32_t Count = 0;
  std::array<TWordItem, kMaxWords> Items{};

  // 1-based access to 1..kMaxWords. A position outside (an engine walking past the list)
  // reads as an empty item and writes to a spare one that no position shows, instead of
  // touching memory beyond the list.
  TWordItem& operator[](int pos) {
    if (pos >= 1 && pos <= kMaxWords) return Items[size_t(pos - 1)];
    return Spare();
  }
  const TWordItem& operator[](int pos) const {
    if (pos >= 1 && pos <= kMaxWords) return Items[size_t(pos - 1)];
    return Spare();
  }

 private:
  static TWordItem& Spare() {
    thread_local TWordItem spare;
    spare = TWordItem{};
    return spare;
  }
};

// Character classes on single cp1251 bytes.
bool IsDigit(char c);
bool IsLatLetter(char c);
bool IsCyrLetter(char c);  // 0xC0..0xFF
bool IsLetter(char c);

void ClearWords(TWordList& list);
// The address tokenizer (commas, dots and dashes become separators). Clears the list first.
void SplitAddress(TWordList& list, std::string_view text);
// The character-class tokenizer: keeps every character (spaces become tokens). Clears first.
void SplitWords(TWordList& list, std::string_view text);
// Texts of items from..to with the separator of every item but the last. to is lowered
// to 48; from > to gives "". Precondition: from >= 1.
std::string JoinWords(const TWordList& list, int from, int to);
std::string JoinAllWords(const TWordList& list);
// Texts of items from..to with nothing between them; from > to gives "".
// Precondition: from >= 1, to <= Count.
std::string ConcatWords(const TWordList& list, int from, int to);
// Inserts a copy of item at position (clamped to 1..47); a full list drops its last item.
// Precondition: position <= Count + 1.
void InsertItem(TWordList& list, const TWordItem& item, int position);
// Inserts a new item (first 63 bytes of text, the kind, Sep 0).
void InsertWord(TWordList& list, std::string_view text, uint8_t kind, int position);
// Moves the block a..b (either order, inclusive) so that it starts (target < lo) or ends
// (target > hi) at target; a target inside the block changes nothing.
// Precondition: a, b and target within 1..48.
void MoveWords(TWordList& list, int a, int b, int target);

}  // namespace norvik
