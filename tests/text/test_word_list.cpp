// The word list: both tokenizers, joining, insertion and moving of items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_file.h"
#include "text/utf8_cp1251.h"
#include "text/word_list.h"

namespace norvik {
namespace {

using test::Case;
using test::LoadCases;

// A token of the case files: "text/kind/sep" (with_sep) or "text/kind"; the numbers follow
// the last slashes, so the text itself may hold slashes.
TWordItem ParseToken(const Case& c, const std::string& field, bool with_sep) {
  // Numbers are taken from the right, each call cutting off what it read, so Sep must be taken
  // before Kind. With with_sep, "A/B/2/5" gives Sep 5, Kind 2 and the text "A/B".
  std::string rest = field;
  auto take_number = [&]() {
    size_t slash = rest.rfind('/');
    if (slash == std::string::npos) throw std::runtime_error(c.where() + ": bad token " + field);
    int n = std::stoi(rest.substr(slash + 1));
    rest.erase(slash);
    return static_cast<uint8_t>(n);
  };
  TWordItem item;
  if (with_sep) item.Sep = take_number();
  item.Kind = take_number();
  item.SetText(rest);
  return item;
}

// The tokens of fields first.. (empty fields are no tokens).
TWordList ParseTokens(const Case& c, size_t first, bool with_sep) {
  TWordList list;
  for (size_t i = first; i < c.f.size(); ++i)
    if (!c.f[i].empty()) {
      // Items are numbered from 1, so Count is raised first and then serves as the index of the
      // new item.
      ++list.Count;
      list[list.Count] = ParseToken(c, c.f[i], with_sep);
    }
  return list;
}

// UTF-8 of a cp1251 text, so that failure messages are readable.
std::string U(std::string_view cp1251) { return Cp1251ToUtf8(cp1251); }

// The list in the case files' notation (UTF-8), for comparing and for failure messages.
std::string Describe(const TWordList& list, bool with_sep) {
  std::string out;
  for (int i = 1; i <= list.Count; ++i) {
    const TWordItem& w = list[i];
    out += (i > 1 ? " | " : "") + U(w.Text()) + "/" + std::to_string(w.Kind);
    if (with_sep) out += "/" + std::to_string(w.Sep);
  }
  return out;
}

// Buf is compared too, because bytes of an earlier word could remain behind a Len of 0.
bool IsZero(const TWordItem& w) {
  TWordItem zero;
  return w.Len == 0 && w.Kind == 0 && w.Sep == 0 && w.Buf == zero.Buf;
}

// "1 2 3 ... n": n number tokens.
std::string Numbers(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += std::to_string(i) + " ";
  return s;
}

TEST(WordListSplitAddress, Cases) {
  for (const Case& c : LoadCases("text/split_address.txt")) {
    TWordList got;
    SplitAddress(got, c[0]);
    EXPECT_EQ(Describe(got, true), Describe(ParseTokens(c, 1, true), true)) << c.where();
  }
}

TEST(WordListSplitAddress, FromThe49thTokenOnPosition48IsOverwritten) {
  TWordList list;
  // Tokens 49 to 60 each replace the one at position 48, so the last of them stays and Count does
  // not grow.
  SplitAddress(list, Numbers(60));
  ASSERT_EQ(list.Count, 48);
  for (int i = 1; i <= 47; ++i) EXPECT_EQ(list[i].Str(), std::to_string(i));
  EXPECT_EQ(list[48].Str(), "60");
  EXPECT_EQ(list[48].Kind, kKindNumber);
}

TEST(WordListSplitAddress, LongWordIsCutAt63AndReadToItsEnd) {
  std::string word;
  for (int i = 0; i < 70; ++i) word += static_cast<char>(0xC0 + i % 32);  // А..Я cycling
  TWordList list;
  // The dash comes after 70 letters, beyond the 63 that are kept, yet it still makes the kind a
  // dash word. Only two items result, so the cut tail does not become a word of its own.
  SplitAddress(list, word + "-Д 5");
  ASSERT_EQ(list.Count, 2);
  EXPECT_EQ(list[1].Str(), word.substr(0, 63));
  EXPECT_EQ(list[1].Kind, kKindDashWord);
  EXPECT_EQ(list[1].Sep, kSepSpace);
  EXPECT_EQ(list[2].Str(), "5");
}

TEST(WordListSplitAddress, ControlBytesAndZeroBytesAreBlanks) {
  TWordList list;
  // The length of 8 is needed because the text holds a zero byte in the middle.
  SplitAddress(list, std::string_view("\tА\x01\x1F\0Б\r\n", 8));
  EXPECT_EQ(Describe(list, true), U("А/2/2 | Б/2/2"));
}

TEST(WordListSplitAddress, ClearsWhatWasThereBefore) {
  TWordList list;
  SplitAddress(list, Numbers(60));
  SplitAddress(list, "А");
  ASSERT_EQ(list.Count, 1);
  // The second text fills one item only; the other 47 must not keep numbers from the first.
  for (int i = 2; i <= kMaxWords; ++i) EXPECT_TRUE(IsZero(list[i])) << i;
}

TEST(WordListSplitWords, Cases) {
  for (const Case& c : LoadCases("text/split_words.txt")) {
    TWordList got;
    SplitWords(got, c[0]);
    // These case files give no Sep, so the expected items keep that of a fresh item. Describing
    // both sides with Sep checks that SplitWords leaves it alone.
    EXPECT_EQ(Describe(got, true), Describe(ParseTokens(c, 1, false), true)) << c.where();
  }
}

TEST(WordListSplitWords, ConcatenationRestoresTheText) {
  const std::string text = "Г. ВЛАДИМИР, УЛ.ДВОРЯНСКАЯ Д 10/2-А (ABC) №5";
  TWordList list;
  SplitWords(list, text);
  // Blanks and punctuation are tokens here, unlike in SplitAddress, so nothing is lost. This holds
  // only for texts of at most 48 tokens, since later ones overwrite position 48.
  EXPECT_EQ(ConcatWords(list, 1, list.Count), text);
}

TEST(WordListSplitWords, FromThe49thTokenOnPosition48IsOverwritten) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "А1";
  // The 60 tokens alternate between "А" and "1". Changing the last to "9" tells it from the "1"
  // that first stood at position 48.
  text.back() = '9';
  TWordList list;
  SplitWords(list, text);
  ASSERT_EQ(list.Count, 48);
  EXPECT_EQ(list[47].Str(), "А");
  EXPECT_EQ(list[48].Str(), "9");
}

TEST(WordListJoin, Cases) {
  for (const Case& c : LoadCases("text/join_words.txt")) {
    // Fields 0 and 1 are the first and last position, field 2 is the joined text, and the tokens
    // start at field 3.
    TWordList list = ParseTokens(c, 3, true);
    EXPECT_EQ(Cp1251ToUtf8(JoinWords(list, std::stoi(c[0]), std::stoi(c[1]))), Cp1251ToUtf8(c[2]))
        << c.where();
  }
}

TEST(WordListJoin, ToIsLoweredTo48) {
  TWordList list;
  SplitAddress(list, Numbers(48));
  EXPECT_EQ(JoinWords(list, 47, 1000), "47 48");
}

TEST(WordListJoin, SplitAndJoinAllGiveTheAddressBack) {
  TWordList list;
  // The leading comma has to survive as well, though no word stands before it.
  SplitAddress(list, ",600000,ВЛАДИМИРСКАЯ ОБЛ,Г. ВЛАДИМИР,УЛ. ГУСЬ-ХРУСТАЛЬНАЯ,Д5-Б");
  EXPECT_EQ(U(JoinAllWords(list)),
            U(",600000,ВЛАДИМИРСКАЯ ОБЛ,Г. ВЛАДИМИР,УЛ. ГУСЬ-ХРУСТАЛЬНАЯ,Д5-Б"));
  ClearWords(list);
  EXPECT_EQ(JoinAllWords(list), "");
}

TEST(WordListConcat, WritesNoSeparators) {
  TWordList list;
  SplitAddress(list, "Б. ПЕР, Д 16");
  // Both ends are included and count from 1: Б, ПЕР, Д, 16. A start beyond the end gives an empty
  // text.
  EXPECT_EQ(ConcatWords(list, 1, 4), "БПЕРД16");
  EXPECT_EQ(ConcatWords(list, 2, 3), "ПЕРД");
  EXPECT_EQ(ConcatWords(list, 3, 2), "");
}

// Items W1..Wn, kind 2.
TWordList Letters(int n) {
  TWordList list;
  for (int i = 1; i <= n; ++i) {
    list[i].SetText("W" + std::to_string(i));
    list[i].Kind = kKindWord;
  }
  list.Count = n;
  return list;
}

TEST(WordListInsert, MovesTheRestUpAndWritesSepZero) {
  TWordList list;
  SplitAddress(list, "А Б В");
  InsertWord(list, "УЛ", kKindTypeWord, 2);
  EXPECT_EQ(Describe(list, true), U("А/2/2 | УЛ/6/0 | Б/2/2 | В/2/2"));
  InsertWord(list, "Д", kKindWord, 5);  // Count + 1 appends
  EXPECT_EQ(Describe(list, true), U("А/2/2 | УЛ/6/0 | Б/2/2 | В/2/2 | Д/2/0"));
}

TEST(WordListInsert, PositionsBelowOneBecomeOne) {
  TWordList list = Letters(2);
  // Position 0 puts A before W1; position -7 also means 1, so B then goes before A.
  InsertWord(list, "A", kKindWord, 0);
  InsertWord(list, "B", kKindWord, -7);
  EXPECT_EQ(Describe(list, false), U("B/2 | A/2 | W1/2 | W2/2"));
}

TEST(WordListInsert, AtPosition48Of47ItemsGoesTo47) {
  TWordList list = Letters(47);
  ASSERT_EQ(list.Count, 47);
  // Count + 1 appends in shorter lists, but the position is limited to 47. W47 therefore moves up
  // to 48 and NEW takes its place.
  InsertWord(list, "NEW", kKindWord, 48);
  ASSERT_EQ(list.Count, 48);
  EXPECT_EQ(list[46].Str(), "W46");
  EXPECT_EQ(list[47].Str(), "NEW");
  EXPECT_EQ(list[48].Str(), "W47");
}

TEST(WordListInsert, IntoAFullListDropsTheLastItem) {
  TWordList list = Letters(48);
  ASSERT_EQ(list.Count, 48);
  // Items 10 to 47 move up by one and W48 falls out, so Count stays 48.
  InsertWord(list, "NEW", kKindWord, 10);
  ASSERT_EQ(list.Count, 48);
  EXPECT_EQ(list[9].Str(), "W9");
  EXPECT_EQ(list[10].Str(), "NEW");
  EXPECT_EQ(list[11].Str(), "W10");
  EXPECT_EQ(list[48].Str(), "W47");

  list = Letters(48);
  // 60 is lowered to 47 as well: NEW goes there, W47 moves to 48 and W48 is dropped.
  InsertWord(list, "NEW", kKindWord, 60);
  EXPECT_EQ(list[47].Str(), "NEW");
  EXPECT_EQ(list[48].Str(), "W47");
}

TEST(WordListInsert, WordIsCutAt63AndItemIsCopiedWhole) {
  TWordList list;
  InsertWord(list, std::string(70, 'Z'), kKindWord, 1);
  EXPECT_EQ(list[1].Str(), std::string(63, 'Z'));

  TWordItem item;
  item.SetText("Р-Н");
  item.Kind = kKindDashWord;
  item.Sep = kSepComma;
  // InsertItem keeps the Sep of the item it is given, where InsertWord writes 0.
  InsertItem(list, item, 1);
  EXPECT_EQ(Describe(list, true), U("Р-Н/5/5 | ") + std::string(63, 'Z') + "/2/0");
}

TEST(WordListMove, Cases) {
  for (const Case& c : LoadCases("text/move_words.txt")) {
    TWordList list = Letters(6);
    MoveWords(list, std::stoi(c[0]), std::stoi(c[1]), std::stoi(c[2]));
    std::string got;
    // Dropping the leading W leaves the original numbers, so the result reads as a permutation of
    // 1 to 6.
    for (int i = 1; i <= list.Count; ++i) got += (i > 1 ? " " : "") + list[i].Str().substr(1);
    EXPECT_EQ(got, c[3]) << c.where();
    EXPECT_EQ(list.Count, 6) << c.where();
  }
}

TEST(WordListMove, ItemsKeepTheirKindAndSep) {
  TWordList list;
  SplitAddress(list, "ВЛАДИМИР Г, ЛЕНИНА УЛ.");
  // The first move puts Г before ВЛАДИМИР, the second УЛ before ЛЕНИНА. Each Sep travels with its
  // word, so the comma (5) stays with Г although Г is now first.
  MoveWords(list, 2, 2, 1);
  MoveWords(list, 4, 4, 3);
  EXPECT_EQ(Describe(list, true), U("Г/2/5 | ВЛАДИМИР/2/2 | УЛ/2/3 | ЛЕНИНА/2/2"));
}

TEST(WordListCharacterClasses, EveryByte) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool digit = b >= '0' && b <= '9';
    const bool lat = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    // А..я fill 0xC0 to 0xFF. Ё (0xA8) and ё (0xB8) lie below, so they do not count as letters, as
    // checked after the loop.
    const bool cyr = b >= 0xC0;
    EXPECT_EQ(IsDigit(c), digit) << b;
    EXPECT_EQ(IsLatLetter(c), lat) << b;
    EXPECT_EQ(IsCyrLetter(c), cyr) << b;
    EXPECT_EQ(IsLetter(c), lat || cyr) << b;
  }
  EXPECT_FALSE(IsLetter('Ё'));
  EXPECT_FALSE(IsLetter('ё'));
}

TEST(WordListClear, ZeroesEveryItem) {
  // All 48 items are filled first, so that every position has something to clear.
  TWordList list = Letters(48);
  ClearWords(list);
  EXPECT_EQ(list.Count, 0);
  for (int i = 1; i <= kMaxWords; ++i) EXPECT_TRUE(IsZero(list[i])) << i;
}

}  // namespace
}  // namespace norvik

namespace norvik::test {
namespace {

// An engine that walks past the list's 48 items reads empty items and writes to a spare
// one, never to memory beyond the list (found by the engine fuzz target).
TEST(WordListLimits, PositionsOutsideTheListReadEmptyAndWriteNowhere) {
  TWordList w;
  SplitAddress(w, "МУРОМ, МЕЧНИКОВА 10");
  const TWordList before = w;
  EXPECT_TRUE(w[kMaxWords + 1].Text().empty());
  EXPECT_TRUE(w[0].Text().empty());
  // The write lands in the spare item. Reading the same position again must still give an empty
  // text, so nothing written there may show up later.
  w[kMaxWords + 2].SetText("ЛИШНЕЕ");
  w[-1].SetText("ЛИШНЕЕ");
  EXPECT_TRUE(w[kMaxWords + 2].Text().empty());
  EXPECT_EQ(JoinAllWords(w), JoinAllWords(before));
  // A const reference is used so that reading through const access is checked beyond the end too.
  const TWordList& c = w;
  EXPECT_TRUE(c[kMaxWords + 1].Text().empty());
}

}  // namespace
}  // namespace norvik::test
