// Names and words: the lookups on qNAME.
//
// Names, prefixes, type ids and word ids reach the database only as bound parameters,
// never as SQL text: the prefixes come from the operator's text, and a quote in them
// must stay a character of the name.
//
// FindName, FindObjectByName, FindObjectBySound, FindNameLike and FindObjectLike report a
// database error as "not found" (qNAME closed); every other lookup here lets it through.
#include "classifier/classifier.h"
#include "classifier/lookup_rules.h"
#include "text/soundex.h"

namespace norvik {

using lookup::BindContext;
using lookup::ContextDepth;
using lookup::JoinSql;
using lookup::kNameWidth;
using lookup::kPrefixWidth;
using lookup::LineFamily;

namespace {

constexpr const char* kObjectSelect =
    "SELECT  N.NAME, N.IDN, A.IDS, A.CODREG, A.CODDISTR, A.CODTOWN, A.CODPUNKT, A.CODSTREET, "
    "A.IDX, A.IDXMAX, A.STATUS, A.LVL FROM CLNAME N INNER JOIN CLADR2 A ON N.IDN=A.IDN WHERE ";

// Filter lines of the name-and-object lookups (N joined to A), by the number of codes.
constexpr LineFamily kObjectFilter = {
    "",
    " AND  A.CODREG =?CODREG",
    " AND  A.CODREG =?CODREG AND A.CODDISTR =?CODDISTR",
    " AND  A.CODREG =?CODREG AND A.CODDISTR =?CODDISTR AND A.CODTOWN =?CODTOWN",
    " AND  A.CODREG =?CODREG AND A.CODDISTR =?CODDISTR AND A.CODTOWN =?CODTOWN AND A.CODPUNKT "
    "=?CODPUNKT",
};

// Filter lines of the word-index lookups (C is CLADR2), by the number of codes.
constexpr LineFamily kWordFilter = {
    "",
    "and C.CODREG =?CODREG",
    "and C.CODREG =?CODREG AND C.CODDISTR =?CODDISTR",
    "and C.CODREG =?CODREG AND C.CODDISTR =?CODDISTR AND C.CODTOWN =?CODTOWN",
    "and C.CODREG =?CODREG AND C.CODDISTR =?CODDISTR AND C.CODTOWN =?CODTOWN AND C.CODPUNKT "
    "=?CODPUNKT",
};

const std::string kByNameHead = std::string(kObjectSelect) + "N.NAME =?NAME";
const std::string kBySoundHead =
    std::string(kObjectSelect) + "N.NAME STARTING WITH ?PREFIX AND SOUNDEXC(N.NAME)=?NAME";
const std::string kLikeHead =
    std::string(kObjectSelect) + "N.NAME STARTING WITH ?PREFIX AND N.NAME LIKE ?NAME";
constexpr const char* kLikePlan = "PLAN JOIN (N INDEX (PK_CLNAME), A INDEX(PK_CLADR2))";

// Runs a lookup that reports any failure as "not found": the query is closed then. Not
// being connected counts as a failure too. A fault of the database (fb::Fault) is no
// "not found": it leaves.
template <typename F>
bool Guarded(const std::unique_ptr<fb::Query>& q, F&& lookup) {
  try {
    if (!q) throw fb::Error("база классификатора не подключена");
    return lookup(*q);
  } catch (const fb::Fault&) { throw; } catch (...) {
    if (q) q->Close();
    return false;
  }
}

std::string_view Cut(std::string_view s, std::size_t width) { return s.substr(0, width); }

}  // namespace

std::string Classifier::GetName(int32_t idn) {
  fb::Query& q = qNAME();
  q.SetSQL("select NAME from CLNAME WHERE IDN=?IDN");
  q.SetParam("IDN", idn);
  q.Execute();
  std::string name = q.Eof() ? std::string() : q.Str(1);
  q.Close();
  return name;
}

bool Classifier::FindName(std::string_view name) {
  return Guarded(qNAME_, [&](fb::Query& q) {
    q.SetSQL("select * from CLNAME WHERE NAME=?NAME");
    q.SetParam("NAME", Cut(name, kNameWidth));
    return q.ExecuteFindsRow();
  });
}

// Without a context the rows are all rows of the name, which may be tens of thousands:
// then they come one at a time down CLADR2_IDN, in the order of the join (a name is one
// CLNAME row; equal keys of the index lie in the order of their rows).
constexpr const char* kByNameWalk =
    "SELECT  (SELECT N.NAME FROM CLNAME N WHERE N.IDN=A.IDN) AS NAME, A.IDN, A.IDS, A.CODREG, "
    "A.CODDISTR, A.CODTOWN, A.CODPUNKT, A.CODSTREET, A.IDX, A.IDXMAX, A.STATUS, A.LVL FROM "
    "CLADR2 A WHERE A.IDN=(SELECT IDN FROM CLNAME WHERE NAME =?NAME)\n"
    "PLAN (A ORDER CLADR2_IDN)\n"
    "ORDER BY A.IDN";

bool Classifier::FindObjectByName(const TKladrCodes& context, std::string_view name) {
  return Guarded(qNAME_, [&](fb::Query& q) {
    int depth = ContextDepth(context);
    q.SetSQL(depth == 0 && walk_indexes_ ? kByNameWalk
                                         : JoinSql(kByNameHead, kObjectFilter, depth));
    q.SetParam("NAME", Cut(name, kNameWidth));
    BindContext(q, context, depth);
    return q.ExecuteFindsRow();
  });
}

bool Classifier::FindObjectBySound(const TKladrCodes& context, std::string_view name) {
  return Guarded(qNAME_, [&](fb::Query& q) {
    q.Close();
    std::string_view cut = Cut(name, kNameWidth);
    if (cut.empty()) return false;
    int depth = ContextDepth(context);
    q.SetSQL(JoinSql(kBySoundHead, kObjectFilter, depth));
    q.SetParam("PREFIX", cut.substr(0, 1));
    q.SetParam("NAME", SoundExC(cut));
    BindContext(q, context, depth);
    return q.ExecuteFindsRow();
  });
}

bool Classifier::FindNameBySound(std::string_view word) {
  fb::Query& q = qNAME();
  q.Close();
  std::string key = SoundExC(word);
  if (key.empty()) return false;
  q.SetSQL("SELECT * FROM CLNAME WHERE NAME STARTING WITH ?PREFIX AND SOUNDEXC(NAME)=?NAME");
  q.SetParam("PREFIX", std::string_view(key).substr(0, 1));
  q.SetParam("NAME", key);
  return q.ExecuteFindsRow();
}

bool Classifier::FindNameLike(std::string_view prefix, std::string_view part) {
  return Guarded(qNAME_, [&](fb::Query& q) {
    q.SetSQL(
        "SELECT  N.NAME, N.IDN FROM CLNAME N WHERE N.NAME STARTING WITH ?PREFIX AND N.NAME LIKE "
        "?NAME");
    q.SetParam("PREFIX", prefix);
    q.SetParam("NAME", "%" + std::string(part) + "%");
    return q.ExecuteFindsRow();
  });
}

bool Classifier::FindObjectLike(const TKladrCodes& context, std::string_view prefix,
                                std::string_view part) {
  return Guarded(qNAME_, [&](fb::Query& q) {
    int depth = lookup::LikeContextDepth(context);
    q.SetSQL(JoinSql(kLikeHead, kObjectFilter, depth, kLikePlan));
    q.SetParam("PREFIX", prefix);
    q.SetParam("NAME", "%" + std::string(part) + "%");
    BindContext(q, context, depth);
    return q.ExecuteFindsRow();
  });
}

bool Classifier::FindRegionByPrefix(std::string_view text) {
  fb::Query& q = qNAME();
  q.Close();
  if (text.size() < kPrefixWidth) return false;
  q.SetSQL(
      "SELECT N.NAME, A.* from CLADR2 A, CLNAME N WHERE A.IDN=N.IDN and IDS=?IDS and N.NAME "
      "STARTING WITH ?PREFIX");
  q.SetParam("IDS", FRegionSocrId);
  q.SetParam("PREFIX", text.substr(0, kPrefixWidth));
  return q.ExecuteFindsRow();
}

bool Classifier::FindRegionByName(int32_t idn) {
  fb::Query& q = qNAME();
  q.SetSQL("SELECT A.* from CLADR2 A WHERE IDS=?IDS and IDN = ?IDN");
  q.SetParam("IDS", FRegionSocrId);
  q.SetParam("IDN", idn);
  return q.ExecuteFindsRow();
}

bool Classifier::FindDistrictByPrefix(int32_t codreg, std::string_view text) {
  fb::Query& q = qNAME();
  q.Close();
  // Five characters at least, of which the first four are compared.
  if (text.size() < kPrefixWidth + 1) return false;
  q.SetSQL(
      "SELECT N.NAME, A.* from CLADR2 A, CLNAME N WHERE A.IDN=N.IDN and IDS=?IDS AND "
      "A.Codreg=?CODREG and N.NAME STARTING WITH ?PREFIX");
  q.SetParam("IDS", FDistrictSocrId);
  q.SetParam("CODREG", codreg);
  q.SetParam("PREFIX", text.substr(0, kPrefixWidth));
  return q.ExecuteFindsRow();
}

namespace {

// The names holding a word whose objects lie within the codes, each once, in IDN order:
// the condition on the objects is a test per name (EXISTS), so no name's rows are joined,
// and the unique index of WLIST gives the names of the word in IDN order as they are read.
// The rows are those the joined SELECT DISTINCT gives, in its order.
std::string WordNamesSql(std::string_view also, int depth) {
  std::string sql = "SELECT L1.IDN FROM WLIST L1 WHERE L1.IDW=?IDW";
  if (!also.empty()) {
    sql += " AND EXISTS (SELECT 1 FROM WLIST L2 WHERE L2.IDN=L1.IDN AND L2.IDW IN (";
    sql += also;
    sql += "))";
  }
  sql += "\nAND EXISTS (SELECT 1 FROM CLADR2 C WHERE C.IDN=L1.IDN";
  const char* line = kWordFilter[depth];
  if (*line) {
    sql += ' ';
    sql += line;
  }
  sql += ")\nORDER BY L1.IDW, L1.IDN";
  return sql;
}

// The same rows within a locality (all four codes), found from the locality's few objects
// instead of from every name holding the word; DISTINCT gives them in IDN order.
std::string LocalityNamesSql(std::string_view also) {
  std::string sql =
      "SELECT DISTINCT C.IDN FROM CLADR2 C WHERE C.CODREG =?CODREG AND C.CODDISTR =?CODDISTR AND "
      "C.CODTOWN =?CODTOWN AND C.CODPUNKT =?CODPUNKT\n"
      "AND EXISTS (SELECT 1 FROM WLIST L1 WHERE L1.IDW=?IDW AND L1.IDN=C.IDN)";
  if (!also.empty()) {
    sql += " AND EXISTS (SELECT 1 FROM WLIST L2 WHERE L2.IDN=C.IDN AND L2.IDW IN (";
    sql += also;
    sql += "))";
  }
  return sql;
}

}  // namespace

int32_t Classifier::FindObjectByWord(const TKladrCodes& context, int32_t idw) {
  fb::Query& q = qNAME();
  int depth = ContextDepth(context);
  q.SetSQL(WordNamesSql({}, depth));
  q.SetParam("IDW", idw);
  BindContext(q, context, depth);
  return q.ExecuteFindsRow() ? q.Int(1) : -1;
}

int32_t Classifier::FindObjectByWordName(const TKladrCodes& context, int32_t idw) {
  fb::Query& q = qNAME();
  int depth = ContextDepth(context);
  // Without a context, the rows of the name one at a time, as FindObjectByName gives them.
  if (depth == 0 && walk_indexes_)
    q.SetSQL(
        "Select C.IDN,c.codreg,c.coddistr,c.codtown,c.codpunkt,c.codstreet from CLADR2 C where "
        "C.IDN=(select N.IDN from CLNAME N where N.NAME=(select WRD from clwords where "
        "IDW=?IDW))\nPLAN (C ORDER CLADR2_IDN)\nORDER BY C.IDN");
  else
    q.SetSQL(JoinSql(
        "Select N.IDN,c.codreg,c.coddistr,c.codtown,c.codpunkt,c.codstreet from CLNAME N inner "
        "JOIN CLADR2 C on n.idn=c.idn where N.NAME=(select WRD from clwords where IDW=?IDW)",
        kWordFilter, depth));
  q.SetParam("IDW", idw);
  BindContext(q, context, depth);
  return q.ExecuteFindsRow() ? q.Int(1) : -1;
}

int32_t Classifier::FindObjectByWords(const TParsedAddress& address, int32_t idw,
                                      std::string_view idws) {
  fb::Query& q = qNAME();
  q.Close();
  // The list comes from the caller as text; only what parses as integers goes on, each
  // bound as a parameter of its own. A list that does not parse is refused like an empty one.
  auto ids = lookup::ParseIdList(idws);
  if (!ids || ids->empty()) return -1;
  int depth = ContextDepth(address.Codes);
  const std::string also = lookup::IdListPlaceholders(ids->size());
  q.SetSQL(depth == 4 ? LocalityNamesSql(also) : WordNamesSql(also, depth));
  q.SetParam("IDW", idw);
  for (std::size_t i = 0; i < ids->size(); ++i) q.SetParam(lookup::IdListParam(i + 1), (*ids)[i]);
  BindContext(q, address.Codes, depth);
  return q.ExecuteFindsRow() ? q.Int(1) : -1;
}

}  // namespace norvik
