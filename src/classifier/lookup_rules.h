// The pure rules behind the classifier lookups: how a context narrows a search, the
// families of filter lines, the word-id list of the word-index lookup, the house-part
// normalisation of the address procedure and the scoring of FindBestTypeForName.
// Nothing here touches the database, so all of it can be tested alone.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/kladr_types.h"

namespace norvik::fb {
class Query;
}

namespace norvik::lookup {

// Widths of the texts the lookups send. Names are cut, the others refused when longer.
inline constexpr std::size_t kNameWidth = 40;  // CLNAME.NAME
inline constexpr std::size_t kWordWidth = 28;  // CLWORDS.WRD, and phonetic keys of words
inline constexpr std::size_t kSocrWidth = 10;  // CLSOCR.SOCR
inline constexpr std::size_t kAbbrWidth = 15;  // CLABBR.SOCR
inline constexpr std::size_t kPrefixWidth = 4;  // region and district prefixes

// How many codes, from CODREG on, a context filter compares: the position (1..4) of the
// deepest of CODREG, CODDISTR, CODTOWN and CODPUNKT that is above 0, or 0 (no filter) when
// none is. CODSTREET never takes part. Codes in between are compared as they are, so a 0
// there only matches rows with 0 (a town directly under its region).
int ContextDepth(const TKladrCodes& context);

// The narrowing of FindObjectLike: 4 when CODTOWN + CODPUNKT is at least 1 (CODPUNKT may be
// 0), else 2 when CODDISTR is above 0, else 1 when CODREG is above 0, else 0. There is no
// three-code filter.
int LikeContextDepth(const TKladrCodes& context);

// A family of SQL lines indexed by the context depth 0..4. An entry may be empty (no
// filter line at that depth) or missing (nullptr: the family has no such line).
using LineFamily = std::array<const char*, 5>;

// head, then (when the family has a non-empty line for depth) a line break and that line,
// then (when tail is not empty) a line break and tail. Every text this gives is one of a
// finite set built from constants, so the statement cache stays small.
std::string JoinSql(std::string_view head, const LineFamily& lines, int depth,
                    std::string_view tail = {});

// Binds ?CODREG, ?CODDISTR, ?CODTOWN, ?CODPUNKT: the first depth of them, from context.
void BindContext(fb::Query& q, const TKladrCodes& context, int depth);

// The list of further word ids of FindObjectByWords: decimal integers, each with an
// optional leading "-", separated by ",", blanks allowed around each. nullopt for anything
// else (an empty item, a "+", a sign without digits, a letter, a quote, a value outside 32
// bits); an empty vector for a list that is empty or blank.
std::optional<std::vector<int32_t>> ParseIdList(std::string_view list);

// "?W1,?W2,...,?Wn": the placeholders that stand for n parsed word ids.
std::string IdListPlaceholders(std::size_t n);
// The name of placeholder i (1-based): "W1", "W2", ...
std::string IdListParam(std::size_t i);

// The normalisation of house (H), building (K) and flat (F) before GET_ADDRESS2:
//   nothing changes when all three are empty;
//   K not empty: with H not empty, F empty and K starting neither with "СТР" nor "КОРП",
//     K moves to F (a lone second number is a flat); else with H empty and F not empty,
//     K moves to H;
//   then, with H and K both empty, F moves to H.
// A move copies at most kHousePartWidth characters and empties the source. The three
// parts are cut to kHousePartWidth first.
void NormaliseHouseParts(std::string& house, std::string& corpus, std::string& flat);

// The pick of FindBestTypeForName over its rows: score CODTOWN * 1000 + CODPUNKT; the
// first row with the highest score wins (a later row must score strictly higher).
class BestTypePick {
 public:
  void Offer(int32_t ids, int32_t codtown, int32_t codpunkt);
  int32_t Ids() const { return ids_; }  // -1 before any row
 private:
  int32_t ids_ = -1;
  int64_t best_ = 0;
  bool any_ = false;
};

// The SQL of FindBestTypeForName for an address (its codes decide) and the parameters
// beside ?IDN it names: 0 none, 1 ?CODREG, 2 ?CODREG and ?CODDISTR.
struct BestTypeSql {
  const char* sql;
  int depth;
};
BestTypeSql BestTypeSqlFor(const TKladrCodes& codes);
// The same choice as one row: the IDS of the first row of the highest CODTOWN, then
// CODPUNKT, walked down a descending index of the same filter (equal entries lie in the
// order of their rows, so ties go to the row the walk above meets first). CODPUNKT has
// three digits, so this order is the order of the score.
BestTypeSql BestTypeFirstSqlFor(const TKladrCodes& codes);

// The indexes the walks above need; a classifier imported before them has none, and the
// lookups then keep to the plain queries.
inline constexpr const char* kWalkIndexes[] = {"CLADR2_IDN",         "CLADR2_IDN_IDS",
                                               "CLADR2_IDN_LVL",     "CLADR2_BEST_NAME",
                                               "CLADR2_BEST_REGION", "CLADR2_BEST_DISTRICT"};

}  // namespace norvik::lookup
