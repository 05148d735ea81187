// Object rows: the lookups on qCLADR. Database errors pass to the caller.
#include "classifier/classifier.h"
#include "classifier/lookup_rules.h"

namespace norvik {

using lookup::BindContext;
using lookup::ContextDepth;
using lookup::JoinSql;
using lookup::LineFamily;

namespace {

// The explicit column list of the object lookups within codes.
constexpr const char* kCladrSelect =
    "SELECT  c2.idn, c2.ids, c2.codreg, c2.coddistr, c2.codtown, c2.codpunkt, c2.codstreet, "
    "c2.idx, c2.idxmax, c2.status, c2.lvl FROM  cladr2 c2";
constexpr const char* kCladrOrder =
    "ORDER BY c2.idn, c2.ids, c2.codreg, c2.coddistr, c2.codtown, c2.codpunkt, c2.codstreet";

// WHERE lines of name and type within the first n codes (index n).
constexpr LineFamily kNameTypeWhere = {
    "WHERE  C2.IDN =?IDN AND C2.IDS =?IDS",
    "WHERE  C2.IDN =?IDN AND C2.IDS =?IDS AND C2.CODREG =?CODREG",
    "WHERE  C2.IDN =?IDN AND C2.IDS =?IDS AND C2.CODREG =?CODREG AND C2.CODDISTR =?CODDISTR",
    "WHERE  C2.IDN =?IDN AND C2.IDS =?IDS AND C2.CODREG =?CODREG AND C2.CODDISTR =?CODDISTR "
    "AND C2.CODTOWN =?CODTOWN",
    "WHERE  C2.IDN =?IDN AND C2.IDS =?IDS AND C2.CODREG =?CODREG AND C2.CODDISTR =?CODDISTR "
    "AND C2.CODTOWN =?CODTOWN AND C2.CODPUNKT =?CODPUNKT",
};

// WHERE lines of a name (any type) within the first n codes.
constexpr LineFamily kNameWhere = {
    "WHERE  C2.IDN =?IDN",
    "WHERE  C2.IDN =?IDN AND C2.CODREG =?CODREG",
    "WHERE  C2.IDN =?IDN AND C2.CODREG =?CODREG AND C2.CODDISTR =?CODDISTR",
    "WHERE  C2.IDN =?IDN AND C2.CODREG =?CODREG AND C2.CODDISTR =?CODDISTR AND C2.CODTOWN "
    "=?CODTOWN",
    "WHERE  C2.IDN =?IDN AND C2.CODREG =?CODREG AND C2.CODDISTR =?CODDISTR AND C2.CODTOWN "
    "=?CODTOWN "
    "AND C2.CODPUNKT =?CODPUNKT",
};

// "same select line / the WHERE line of n codes [/ the ORDER BY line]".
std::string InCodesSql(int depth, bool ordered) {
  std::string sql = kCladrSelect;
  sql += '\n';
  sql += kNameTypeWhere[depth];
  if (ordered) {
    sql += '\n';
    sql += kCladrOrder;
  }
  return sql;
}

bool FindInCodes(fb::Query& q, int32_t idn, int32_t ids, const TKladrCodes& codes, int depth,
                 bool ordered) {
  q.SetSQL(InCodesSql(depth, ordered));
  q.SetParam("IDN", idn);
  q.SetParam("IDS", ids);
  BindContext(q, codes, depth);
  return q.ExecuteFindsRow();
}

}  // namespace

// With CLADR2_IDN_IDS (CLADR2_IDN below) the rows come one at a time down the index, in the
// order of the plain query (equal keys lie in the order of their rows), and a caller that
// reads two rows reads two, however many the pair (or the name) has.
bool Classifier::FindCladrByNameType(int32_t idn, int32_t ids) {
  fb::Query& q = qCLADR();
  q.SetSQL(walk_indexes_ ? "select * from CLADR2 WHERE IDN=?IDN and IDS=?IDS\n"
                           "PLAN (CLADR2 ORDER CLADR2_IDN_IDS)\n"
                           "ORDER BY IDN, IDS"
                         : "select * from CLADR2 WHERE IDN=?IDN and IDS=?IDS");
  q.SetParam("IDN", idn);
  q.SetParam("IDS", ids);
  return q.ExecuteFindsRow();
}

bool Classifier::FindCladrByName(int32_t idn) {
  fb::Query& q = qCLADR();
  q.SetSQL(walk_indexes_ ? "select * from CLADR2 WHERE IDN=?IDN\n"
                           "PLAN (CLADR2 ORDER CLADR2_IDN)\n"
                           "ORDER BY IDN"
                         : "select * from CLADR2 WHERE IDN=?IDN");
  q.SetParam("IDN", idn);
  return q.ExecuteFindsRow();
}

bool Classifier::FindCladrRegionsByName(int32_t idn) {
  if (!walk_indexes_) return FindCladrByName(idn);
  fb::Query& q = qCLADR();
  // No ORDER BY: the rows in the order of the rows, as those of FindCladrByName.
  q.SetSQL("select * from CLADR2 WHERE IDN=?IDN and LVL=1\nPLAN (CLADR2 INDEX (CLADR2_IDN_LVL))");
  q.SetParam("IDN", idn);
  return q.ExecuteFindsRow();
}

bool Classifier::FindCladrInRegionAfter(const fb::Query& row, int32_t codreg) {
  // The key of the row, read before the query object takes the new statement.
  const int32_t idn = row.Int("IDN"), ids = row.Int("IDS");
  TKladrCodes after;
  for (int l = 0; l < 5; ++l) after[l] = row.Int(3 + l);
  fb::Query& q = qCLADR();
  // No ORDER BY: the rows come in the order of the rows, as those of FindCladrByName do.
  q.SetSQL(
      "select * from CLADR2 WHERE IDN=?IDN and CODREG=?CODREG or IDN=?IDN and IDS=?IDS and "
      "CODREG=?AREG and CODDISTR=?ADISTR and CODTOWN=?ATOWN and CODPUNKT=?APUNKT and "
      "CODSTREET=?ASTREET");
  q.SetParam("IDN", idn);
  q.SetParam("CODREG", codreg);
  q.SetParam("IDS", ids);
  q.SetParam("AREG", after.CODREG);
  q.SetParam("ADISTR", after.CODDISTR);
  q.SetParam("ATOWN", after.CODTOWN);
  q.SetParam("APUNKT", after.CODPUNKT);
  q.SetParam("ASTREET", after.CODSTREET);
  q.Execute();
  // Rows of the region up to the row itself (the one row outside it) come before it.
  while (!q.Eof() && q.Int(3) == codreg) q.Next();
  if (q.Eof()) return false;
  q.Next();
  return !q.Eof();
}

bool Classifier::FindCladrInRegion(int32_t idn, int32_t ids, int32_t codreg) {
  TKladrCodes c;
  c.CODREG = codreg;
  return FindInCodes(qCLADR(), idn, ids, c, 1, false);
}

bool Classifier::FindCladrInDistrict(int32_t idn, int32_t ids, int32_t codreg, int32_t coddistr) {
  TKladrCodes c;
  c.CODREG = codreg;
  c.CODDISTR = coddistr;
  return FindInCodes(qCLADR(), idn, ids, c, 2, true);
}

bool Classifier::FindCladrInTown(int32_t idn, int32_t ids, int32_t codreg, int32_t coddistr,
                                 int32_t codtown) {
  TKladrCodes c;
  c.CODREG = codreg;
  c.CODDISTR = coddistr;
  c.CODTOWN = codtown;
  return FindInCodes(qCLADR(), idn, ids, c, 3, true);
}

bool Classifier::FindCladrInPunkt(int32_t idn, int32_t ids, int32_t codreg, int32_t coddistr,
                                  int32_t codtown, int32_t codpunkt) {
  TKladrCodes c;
  c.CODREG = codreg;
  c.CODDISTR = coddistr;
  c.CODTOWN = codtown;
  c.CODPUNKT = codpunkt;
  return FindInCodes(qCLADR(), idn, ids, c, 4, false);
}

// Without a context these are all rows of the pair (or the name): then down the index, one at
// a time, in the order of the plain query, as FindCladrByNameType and FindCladrByName do.
bool Classifier::FindCladrInContext(const TKladrCodes& context, int32_t idn, int32_t ids) {
  const int depth = ContextDepth(context);
  if (depth > 0 || !walk_indexes_) return FindInCodes(qCLADR(), idn, ids, context, depth, false);
  fb::Query& q = qCLADR();
  q.SetSQL(std::string(kCladrSelect) + "\n" + kNameTypeWhere[0] +
           "\nPLAN (C2 ORDER CLADR2_IDN_IDS)\nORDER BY C2.IDN, C2.IDS");
  q.SetParam("IDN", idn);
  q.SetParam("IDS", ids);
  return q.ExecuteFindsRow();
}

int32_t Classifier::NarrowestIdxMax(int32_t index) {
  if (no_segments_) return -1;
  if (!qSEG_) {
    qSEG_ = std::make_unique<fb::Query>(conn_);
    UseCache(*qSEG_);
  }
  fb::Query& q = *qSEG_;
  q.SetSQL("select first 1 HI, IDXMAX from CLIDXSEG where LO <= ?IDX order by LO desc");
  q.SetParam("IDX", index);
  try {
    q.Execute();
  } catch (const fb::Fault&) { throw; } catch (const fb::Error&) {
    no_segments_ = true;  // a classifier built without the segments table
    return -1;
  }
  int32_t narrowest = (!q.Eof() && q.Int(1) >= index) ? q.Int(2) : 0;
  q.Close();
  return narrowest;
}

// The rows are those of "select * from CLADR2 WHERE ?IDX between IDX and IDXMAX order By
// IDXMAX". Where the classifier has its index segments, the smallest IDXMAX of the rows is
// known beforehand and the query starts its walk over the IDXMAX index there (the rows and
// their order are the same); an index no object serves needs no query at all.
bool Classifier::FindCladrByIndex(int32_t index) {
  fb::Query& q = qCLADR();
  // Objects without any postal index have the range 0..0: "000000" names none of them.
  const int32_t narrowest = index > 0 ? NarrowestIdxMax(index) : 0;
  if (narrowest < 0) {
    q.SetSQL("select * from CLADR2 WHERE ?IDX between IDX and IDXMAX order By IDXMAX");
    q.SetParam("IDX", index);
    return q.ExecuteFindsRow();
  }
  q.SetSQL(
      "select * from CLADR2 WHERE ?IDX between IDX and IDXMAX and IDXMAX >= ?NARROWEST "
      "order By IDXMAX");
  q.SetParam("IDX", index);
  q.SetParam("NARROWEST", narrowest);
  if (narrowest == 0) return false;
  return q.ExecuteFindsRow();
}

int32_t Classifier::FindBestTypeForName(const TParsedAddress& address, int32_t idn) {
  fb::Query& q = qCLADR();
  if (walk_indexes_) {
    // One row, the winner, from the top of a descending index; then at the end as well.
    lookup::BestTypeSql how = lookup::BestTypeFirstSqlFor(address.Codes);
    q.SetSQL(how.sql);
    q.SetParam("IDN", idn);
    BindContext(q, address.Codes, how.depth);
    if (!q.ExecuteFindsRow()) return -1;
    const int32_t ids = q.Int(1);
    q.Next();
    return ids;
  }
  lookup::BestTypeSql how = lookup::BestTypeSqlFor(address.Codes);
  q.SetSQL(how.sql);
  q.SetParam("IDN", idn);
  BindContext(q, address.Codes, how.depth);
  q.Execute();
  lookup::BestTypePick pick;
  for (; !q.Eof(); q.Next()) pick.Offer(q.Int(2), q.Int(5), q.Int(6));  // IDS, CODTOWN, CODPUNKT
  return pick.Ids();
}

int32_t Classifier::FindTypeInContext(const TKladrCodes& context, int32_t idn) {
  fb::Query& q = qCLADR();
  int depth = ContextDepth(context);
  q.SetSQL(depth == 0 && walk_indexes_ ? std::string(kCladrSelect) + "\n" + kNameWhere[0] +
                                             "\nPLAN (C2 ORDER CLADR2_IDN)\nORDER BY C2.IDN"
                                       : JoinSql(kCladrSelect, kNameWhere, depth));
  q.SetParam("IDN", idn);
  BindContext(q, context, depth);
  return q.ExecuteFindsRow() ? q.Int(2) : -1;
}

}  // namespace norvik
