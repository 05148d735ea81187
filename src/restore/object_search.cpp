// The object search by name on the classifier's view of named objects.
#include "restore/object_search.h"

#include <exception>
#include <vector>

#include "text/text_routines.h"

#include "classifier/lookup_rules.h"
#include "restore/code_text.h"
#include "restore/queries_closer.h"

namespace norvik::restore {

namespace {

constexpr std::size_t kSearchNameWidth = 40;

constexpr const char* kSearchSql = "select * from VCLADR WHERE NAME STARTING WITH ?NAME";
constexpr const char* kRegionLine = "and CREGN=?CREGN";
// The objects named exactly so first, then by name and codes.
constexpr const char* kOrderLine =
    "order by case when NAME = cast(?EXACT as varchar(40)) then 0 else 1 end, "
    "NAME, CREGN, CDIST, CTOWN, CPNKT, CSTRT";

std::string Trimmed(std::string_view t) {
  const std::size_t b = t.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  const std::size_t e = t.find_last_not_of(" \t");
  return std::string(t.substr(b, e - b + 1));
}

}  // namespace

// Example: " 33 , муром" gives Region 33 and Name "МУРОМ". Only the first comma splits, so a later
// one stays in the name. The cut to 40 characters applies only after a comma; a longer text
// without one is kept whole, and OpenObjectSearch then finds nothing for it.
TObjectSearchText SplitSearchText(std::string_view text) {
  TObjectSearchText r;
  std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) {
    r.Name = UpperCyr(Trimmed(text));
    return r;
  }
  r.Region = CodeToInt(Trimmed(text.substr(0, comma)));
  r.Name = UpperCyr(Trimmed(text.substr(comma + 1)).substr(0, kSearchNameWidth));
  return r;
}

bool OpenObjectSearch(Session& s, std::string_view Name, int32_t Region) {
  try {
    fb::Query& q = s.Cls().qNAME();
    // Closed before the length test, so that the early return does not leave an earlier search's
    // rows open.
    q.Close();
    // No name is longer than the column, so no name starts with a longer text (and the
    // parameter, typed as the column, could not hold it).
    if (Name.size() > lookup::kNameWidth) return false;
    std::string sql = kSearchSql;
    if (Region > 0) {
      sql += '\n';
      sql += kRegionLine;
    }
    sql += '\n';
    sql += kOrderLine;
    q.SetSQL(std::move(sql));
    q.SetParam("NAME", Name);
    // The same test as the one that added kRegionLine: the parameter exists only when that line is
    // in the text.
    if (Region > 0) q.SetParam("CREGN", Region);
    q.SetParam("EXACT", Name);
    return q.ExecuteFindsRow();
  } catch (const fb::Fault&) { throw; } catch (const std::exception&) {
    // The failure may be that there is no connection, so Cls() is used again only after asking.
    if (s.Connected()) s.Cls().qNAME().Close();
    return false;
  }
}

// The order matters: a bad region part or a failed connection throws before memSQL is cleared, so
// the old list survives both.
void btnObjectListClick(Session& s, std::string_view edtSearch, std::vector<std::string>& memSQL) {
  const TObjectSearchText search = SplitSearchText(edtSearch);
  s.ConnectDatabase();
  QueriesCloser closer{s};
  memSQL.clear();
  memSQL.push_back("Поиск имени " + std::string(edtSearch));
  if (!OpenObjectSearch(s, search.Name, search.Region)) return;
  fb::Query& q = s.Cls().qNAME();
  struct Found {
    std::string line;
    TKladrCodes codes;
  };
  // All rows are copied out before the first GetObjectText call, so no parent lookup runs while
  // qNAME is still being read.
  std::vector<Found> rows;
  for (int row = 0; row < kObjectListRows && !q.Eof(); ++row) {
    Found f;
    f.line = q.Str(1) + " " + q.Str(2);
    for (int col = 3; col <= 6; ++col) f.line += ", " + q.Str(col);
    f.line += " " + q.Str("SOCR");
    for (int l = 0; l < 5; ++l) f.codes[l] = q.Int(2 + l);
    rows.push_back(std::move(f));
    // No step after the last row that will be listed, so the row beyond the limit is never
    // fetched.
    if (row + 1 < kObjectListRows) q.Next();
  }
  // Then each object's parents, from the region down, in brackets.
  for (Found& f : rows) {
    std::string parents;
    // The deepest level with a code is the object itself; the levels above it are its parents,
    // less those with code 0. Example: codes 33, 0, 5, 0, 12 give level 4 and two lookups, 33 and
    // then 33, 0, 5. A region ends at level 0 and gets no brackets.
    int level = 4;
    while (level > 0 && f.codes[level] <= 0) --level;
    for (int up = 0; up < level; ++up) {
      if (f.codes[up] <= 0) continue;
      TKladrCodes parent;
      for (int l = 0; l <= up; ++l) parent[l] = f.codes[l];
      const std::string text = s.Cls().GetObjectText(parent);
      if (text.empty()) continue;
      if (!parents.empty()) parents += ", ";
      parents += text;
    }
    if (!parents.empty()) f.line += " (" + parents + ")";
    memSQL.push_back(std::move(f.line));
  }
}

}  // namespace norvik::restore
