// Words of names and addresses as the match engine compares them: upper case with Ё
// written Е, split at blanks, hyphens and punctuation, ordinal endings dropped from numbers
// ("2-Я" -> "2"), and the stems a word may share with its other case forms.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace norvik::match {

// The byte in upper case with Ё/ё written Е (cp1251); other bytes unchanged.
char FoldLetter(char c);
inline bool IsCyr(char c) { return static_cast<unsigned char>(c) >= 0xC0; }
inline bool IsLat(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

// The words of a classifier name ("2-Я КООПЕРАТИВНАЯ" -> "2", "КООПЕРАТИВНАЯ";
// "ИМ. ФРУНЗЕ" -> "ФРУНЗЕ"): words that only join a name ("ИМ", "ИМЕНИ") are left out.
std::vector<std::string> NameWords(std::string_view name);

// NameWords of a stored name (upper case, Ё already written Е) without copying: views into
// name, at most cap of them. Returns their number.
size_t NameWordViews(std::string_view name, std::string_view* out, size_t cap);

// True for a word that names nothing on its own inside a name: "ИМ", "ИМЕНИ".
bool IsJoiningWord(std::string_view word);

// True for letters that end an ordinal written after its number ("Я", "ИЙ", "АЯ", "ОЕ" ...).
bool IsOrdinalEnding(std::string_view letters);

// The word and the stems it may share with its other case forms: the word without each
// case or adjective ending it ends with, at least 3 letters left. Numbers: the word only.
std::vector<std::string> WordStems(std::string_view word);

// True when the two words are case forms of one word: they share a stem of at least 3
// letters after which each has nothing or a case or adjective ending.
bool ShareStem(std::string_view a, std::string_view b);

// The length of the case or adjective ending a word ends with (longest match), 0 none.
size_t EndingLength(std::string_view word);

// 64-bit key of a text, and of a text under a parent object.
uint64_t TextKey(std::string_view text);
uint64_t ScopedKey(uint32_t parent, std::string_view text);
// The same from the text's TextKey: ScopedKey(p, t) == ScopedKey(p, TextKey(t)).
uint64_t ScopedKey(uint32_t parent, uint64_t text_key);

// Edit distance with adjacent swaps counted as one edit (optimal string alignment);
// gives limit + 1 as soon as the distance is known to exceed limit. Words of 64 letters
// or more are only told equal (0) or not (limit + 1).
int EditDistance(std::string_view a, std::string_view b, int limit);

// The letters of a word as a set of 64 bits (letters may share a bit).
uint64_t LetterSet(std::string_view word);

// At least as many edits as two words with these letter sets are apart: each letter that
// one word has and the other lacks needs an edit of its own.
int LetterEdits(uint64_t a, uint64_t b);

// The number of typing mistakes a word of this length may carry and still be recognised:
// none below 4 letters, 1 up to 7, 2 up to 12, 3 beyond.
int TypoLimit(size_t length);

}  // namespace norvik::match
