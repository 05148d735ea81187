// The object search by name on the classifier's view of named objects.
#include "restore/object_search.h"

#include <exception>

#include "restore/code_text.h"
#include "restore/queries_closer.h"

namespace norvik::restore {

namespace {

constexpr std::size_t kSearchNameWidth = 40;

constexpr const char* kSearchSql = "select * from VCLADR WHERE NAME STARTING WITH ?NAME";
constexpr const char* kRegionLine = "and CREGN=?CREGN";

}  // namespace

TObjectSearchText SplitSearchText(std::string_view text) {
  TObjectSearchText r;
  std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) {
    r.Name = std::string(text);
    return r;
  }
  r.Region = CodeToInt(text.substr(0, comma));
  r.Name = std::string(text.substr(comma + 1, kSearchNameWidth));
  return r;
}

bool OpenObjectSearch(Session& s, std::string_view Name, int32_t Region) {
  try {
    fb::Query& q = s.Cls().qNAME();
    q.Close();
    std::string sql = kSearchSql;
    if (Region > 0) {
      sql += '\n';
      sql += kRegionLine;
    }
    q.SetSQL(std::move(sql));
    q.SetParam("NAME", Name);
    if (Region > 0) q.SetParam("CREGN", Region);
    return q.ExecuteFindsRow();
  } catch (const std::exception&) {
    if (s.Connected()) s.Cls().qNAME().Close();
    return false;
  }
}

void btnObjectListClick(Session& s, std::string_view edtSearch, std::vector<std::string>& memSQL) {
  const TObjectSearchText search = SplitSearchText(edtSearch);
  s.ConnectDatabase();
  QueriesCloser closer{s};
  memSQL.clear();
  memSQL.push_back("Поиск имени " + std::string(edtSearch));
  if (!OpenObjectSearch(s, search.Name, search.Region)) return;
  fb::Query& q = s.Cls().qNAME();
  for (int row = 0; row < kObjectListRows && !q.Eof(); ++row) {
    std::string line = q.Str(1) + " " + q.Str(2);
    for (int col = 3; col <= 6; ++col) line += ", " + q.Str(col);
    memSQL.push_back(std::move(line));
    if (row + 1 < kObjectListRows) q.Next();
  }
}

}  // namespace norvik::restore
