// The two ends of an address that the word-index engine separates before it looks for
// names: the house, building and flat groups at the end, and the postal index at the
// start. Both work on a word list made by SplitWords and touch no database.
#pragma once
#include <string>

#include "text/word_list.h"

namespace norvik::wordindex {

// Peels at most three house groups (house, building, flat) off the end of words and
// returns Hi, the last position of the name part; positions Hi+1..Count are the house
// part, which then begins with a "," token. Rewrites separators of the tail into ","
// and inserts "," and " " tokens (InsertWord's capacity rule applies), so that every
// group is its own comma-separated field and a designator (Д, КВ, КОРП ...) is followed
// by a space.
int SplitHouseTail(TWordList& words);

// Skips the leading single characters; a number of exactly six digits there is the
// postal index. buffer := "," and, with an index, the index and ",". Returns Lo, the
// first position of the name part.
int TakePostalIndex(const TWordList& words, std::string& buffer);

// Removes a country word at the start ("РОССИЯ", "РФ", "РОССИЙСКАЯ ФЕДЕРАЦИЯ"), after any
// leading single characters, together with the single characters that follow it.
void DropCountryWord(TWordList& words);

// Removes items from..to (1 <= from <= to <= Count); the later items move down.
void RemoveWords(TWordList& words, int from, int to);

}  // namespace norvik::wordindex
