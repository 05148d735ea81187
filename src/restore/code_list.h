// The pick lists of the restoration page: lines of an object's text, a TAB and its code.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "classifier/fb/query.h"

namespace norvik::restore {

// One pick list as the window shows it. Clearing the lines keeps the text, as the
// window's combo box keeps its edit text.
struct TCodeList {
  std::vector<std::string> Items;  // "NAME SOCR" TAB code; cp1251
  std::string Text;  // the text shown: a picked line or what was typed
};

// The blank line every list filled from the database starts with.
inline constexpr const char* kBlankCodeLine = " \t0";

// Refills Items: the blank line, then for each remaining row of q in order column 1, " ",
// column 2, TAB, column 3 as text; closes q at the end, also when reading a row fails
// (the fault propagates and Items holds the lines read so far). q == nullptr, or a query
// that was not run: only the blank line. Text is left as it was.
void FillCodeList(TCodeList& Items, fb::Query* q);

// The (at most) width characters after the first TAB of line; nullopt without a TAB.
std::optional<std::string> CodeAfterTab(std::string_view line, std::size_t width);

// Shows the first line whose (at most four) characters after its TAB read as an integer
// equal to Code: the list's text := that line. No such line: the text stays.
void SelectByCode(TCodeList& List, int32_t Code);

// Keeps, in order, the lines in which filter occurs (an empty filter occurs in none); when
// exactly one line is left, the text := that line.
void KeepLinesWith(TCodeList& List, std::string_view filter);

// All lines, each followed by a line break (CR LF): the clipboard text of a list.
std::string ListText(const TCodeList& List);

}  // namespace norvik::restore
