// The level queries of the pick lists. Every code is a bound integer parameter.
#include "restore/level_lists.h"

#include <string>

namespace norvik::restore {

namespace {

// The WHERE already holds the two joins, so each where text in kLevelSql has to start with AND.
constexpr const char* kFrom =
    "FROM  CLADR2 A, CLNAME N, CLSOCR S WHERE  A.IDN=N.IDN AND A.IDS=S.IDS";

struct LevelSql {
  const char* select;
  const char* where;
  const char* order;  // "" for none
};

// Indexed by Level, so the rows keep the enum's order. Row i names exactly the first i parameters
// of kCodeParams, asks for a code above 0 at its own level and for 0 at every level below it.
constexpr LevelSql kLevelSql[] = {
    {"SELECT  N.NAME, S.SOCR, A.CODREG",
     "AND A.CODREG >0 AND A.CODDISTR =0 AND A.CODTOWN =0 AND A.CODPUNKT =0 AND A.CODSTREET =0", ""},
    {"SELECT  N.NAME, S.SOCR, A.CODDISTR, A.CODTOWN, A.CODPUNKT, A.CODSTREET",
     "AND A.CODREG =?CODREG AND A.CODDISTR >0 AND A.CODTOWN =0 AND A.CODPUNKT =0 "
     "AND A.CODSTREET =0",
     ""},
    {"SELECT  N.NAME, S.SOCR, A.CODTOWN, A.CODPUNKT, A.CODSTREET",
     "AND A.CODREG =?CODREG AND A.CODDISTR =?CODDISTR AND A.CODTOWN >0 AND A.CODPUNKT =0 "
     "AND A.CODSTREET =0",
     ""},
    {"SELECT  N.NAME, S.SOCR, A.CODPUNKT, A.CODSTREET",
     "AND A.CODREG =?CODREG AND A.CODDISTR =?CODDISTR AND A.CODTOWN =?CODTOWN "
     "AND A.CODPUNKT >0 AND A.CODSTREET =0",
     "ORDER BY N.NAME, S.SOCR, A.CODPUNKT, A.CODSTREET"},
    {"SELECT  N.NAME, S.SOCR, A.CODSTREET",
     "AND A.CODREG =?CODREG AND A.CODDISTR =?CODDISTR AND A.CODTOWN =?CODTOWN "
     "AND A.CODPUNKT =?CODPUNKT AND A.CODSTREET >0",
     "ORDER BY N.NAME, S.SOCR, A.CODSTREET"},
};

// In the order of the codes in TKladrCodes, region first: OpenLevelList uses one index for both.
constexpr const char* kCodeParams[] = {"CODREG", "CODDISTR", "CODTOWN", "CODPUNKT"};

}  // namespace

// Example: for kTown (2) the loop binds CODREG from codes[0] and CODDISTR from codes[1], and the
// deeper codes are ignored; kRegion binds nothing.
void OpenLevelList(fb::Query& q, Level level, const TKladrCodes& codes) {
  const LevelSql& l = kLevelSql[level];
  std::string sql = l.select;
  sql += '\n';
  sql += kFrom;
  sql += '\n';
  sql += l.where;
  if (*l.order) {
    sql += '\n';
    sql += l.order;
  }
  q.SetSQL(std::move(sql));
  // The codes above the level: one parameter each.
  for (int i = 0; i < level; ++i) q.SetParam(kCodeParams[i], codes[i]);
  q.Execute();
}

}  // namespace norvik::restore
