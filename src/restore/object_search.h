// The search of classifier objects by the beginning of their name ("Объекты" on the
// debugging page): a region code, a comma and a name, or a name alone.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/session.h"

namespace norvik::restore {

// At most this many objects are listed.
inline constexpr int kObjectListRows = 100;

// The region and name of a search text. Without a ",": region 0 and the whole text;
// otherwise the integer before the first "," (throws NotAnInteger, also for an empty
// region part) and at most 40 characters after that comma. Both parts lose the blanks
// around them; the name is upper-cased (UpperCyr), as the classifier writes names.
struct TObjectSearchText {
  int32_t Region = 0;
  std::string Name;
};
TObjectSearchText SplitSearchText(std::string_view text);

// Runs on qNAME the objects of VCLADR whose NAME starts with Name (as given: the
// classifier's names are upper case), within region CREGN = Region when Region > 0; the
// objects named exactly Name come first, then all by name and codes. The
// name is a bound parameter, so any character in it is searched literally; a name longer
// than the classifier's names (40 characters) finds nothing. True when a row came back
// (qNAME is left on it). Any failure, not being connected included, closes
// qNAME and gives false; nothing is thrown.
bool OpenObjectSearch(Session& s, std::string_view Name, int32_t Region);

// "Объекты": splits the text (a bad region part throws before memSQL is touched),
// connects, then memSQL := "Поиск имени " + text, followed by one line a found object for
// at most kObjectListRows rows in the order of OpenObjectSearch: its first six columns as
// "c1 c2, c3, c4, c5, c6" (name, then the region..street codes), " " and its type, then
// its parents from the region down ("NAME SOCR" of each, joined by ", ") in brackets when
// it has any. The lookup queries are closed at the end, also on failure.
void btnObjectListClick(Session& s, std::string_view edtSearch, std::vector<std::string>& memSQL);

}  // namespace norvik::restore
