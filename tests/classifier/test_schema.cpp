// The classifier schema: how its text is split into statements, and what the built sample
// database offers the program (column order, index names, the phonetic key function, the
// address procedures, the order of the postal index lookup).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "case_file.h"
#include "classifier/fb/query.h"
#include "classifier/import/schema_script.h"
#include "sample_db.h"
#include "text/soundex.h"

namespace norvik::classifier {
namespace {

// Checks the schema in two stages. The first tests need no database: they split short texts and
// the real schema, and check which statements come before and after the load. The rest run queries
// on the built sample database through the SampleSchema fixture and compare the answers with
// something worked out apart from the engine, such as SoundExC, the expected texts in case files,
// or a plain scan of the CLADR2 rows. These tests only read, so they can run in any order.
TEST(SchemaScript, StatementsEndAtACaretLine) {
  struct Case {
    const char* what;
    const char* text;
    std::vector<std::string> before, after;
  };
  // Kept statements end with their line feed but without the caret line. The caret line in the
  // second case has spaces around it and still counts, and the SET TERM after it is not taken for
  // an unfinished statement.
  const Case cases[] = {
      {"two statements",
       "CREATE TABLE A (X INTEGER)\n^\nCREATE TABLE B (Y INTEGER)\n^\n",
       {"CREATE TABLE A (X INTEGER)\n", "CREATE TABLE B (Y INTEGER)\n"},
       {}},
      {"isql terminator lines and comment-only chunks are dropped",
       "-- header\nSET TERM ^ ;\n-- only a comment\n^\nCREATE TABLE A (X INTEGER)\n  ^  \nSET TERM "
       "; ^\n",
       {"CREATE TABLE A (X INTEGER)\n"},
       {}},
      {"a caret inside a line does not end the statement",
       "SELECT '^' FROM RDB$DATABASE\n^\n",
       {"SELECT '^' FROM RDB$DATABASE\n"},
       {}},
      {"the marker splits before and after the load",
       "CREATE TABLE A (X INTEGER)\n^\n-- @after-load\nCREATE INDEX AX ON A (X)\n^\n",
       {"CREATE TABLE A (X INTEGER)\n"},
       {"CREATE INDEX AX ON A (X)\n"}},
      {"a body with semicolons stays whole",
       "CREATE PROCEDURE P AS\nBEGIN\n  EXIT;\nEND\n^\n",
       {"CREATE PROCEDURE P AS\nBEGIN\n  EXIT;\nEND\n"},
       {}},
  };
  for (const Case& c : cases) {
    SchemaScript s = SplitSchema(c.text);
    EXPECT_EQ(s.before_load, c.before) << c.what;
    EXPECT_EQ(s.after_load, c.after) << c.what;
  }
}

// Both the end of the text and the after-load marker close the list, so a statement still open at
// either point throws instead of being dropped or carried over.
TEST(SchemaScript, AStatementWithoutItsTerminatorIsRefused) {
  EXPECT_THROW(SplitSchema("CREATE TABLE A (X INTEGER)\n"), std::runtime_error);
  EXPECT_THROW(SplitSchema("CREATE TABLE A (X INTEGER)\n-- @after-load\n"), std::runtime_error);
}

TEST(SchemaScript, IndexesAndStatisticsComeAfterTheLoad) {
  const SchemaScript& s = Schema();
  // Skips blanks and whole comment lines, then compares the text at that point. A statement that
  // holds nothing else leaves i at npos and gives false.
  auto starts = [](const std::string& sql, const char* word) {
    size_t i = sql.find_first_not_of(" \n");
    while (i != std::string::npos && sql.compare(i, 2, "--") == 0) {  // leading comments
      i = sql.find('\n', i);
      i = i == std::string::npos ? i : sql.find_first_not_of(" \n", i);
    }
    return i != std::string::npos && sql.compare(i, std::strlen(word), word) == 0;
  };
  int tables = 0, procedures = 0, views = 0, functions = 0;
  for (const std::string& sql : s.before_load) {
    EXPECT_FALSE(starts(sql, "CREATE INDEX") || starts(sql, "CREATE UNIQUE INDEX") ||
                 starts(sql, "ALTER TABLE"))
        << sql;
    tables += starts(sql, "CREATE TABLE");
    procedures += starts(sql, "CREATE PROCEDURE");
    views += starts(sql, "CREATE VIEW");
    functions += starts(sql, "CREATE FUNCTION");
  }
  EXPECT_EQ(tables, 13);  // with CLINFO (the importer's record) and CLGAROBJ, CLGARHOUSE
  EXPECT_EQ(procedures, 2);
  EXPECT_EQ(views, 1);
  EXPECT_EQ(functions, 1);
  // An empty list would pass the loop below without checking anything.
  ASSERT_FALSE(s.after_load.empty());
  for (const std::string& sql : s.after_load)
    EXPECT_TRUE(starts(sql, "ALTER TABLE") || starts(sql, "CREATE INDEX") ||
                starts(sql, "CREATE UNIQUE INDEX") || starts(sql, "CREATE DESCENDING INDEX") ||
                starts(sql, "SET STATISTICS"))
        << sql;
}

// --- The sample database.

class SampleSchema : public test::SampleDb {
 protected:
  fb::Connection& Conn() { return C().Connection(); }
  std::vector<std::string> ColumnNames(const std::string& sql) {
    fb::Query q(Conn());
    q.SetSQL(sql);
    q.Execute();
    std::vector<std::string> out;
    for (int i = 1; i <= q.FieldCount(); ++i) out.push_back(q.FieldName(i));
    return out;
  }
};

TEST_F(SampleSchema, TheFinishedDatabaseIsReadOnlyAndWritesSynchronously) {
  fb::Query q(Conn());
  q.SetSQL("select MON$FORCED_WRITES, MON$READ_ONLY from MON$DATABASE");
  q.Execute();
  EXPECT_EQ(q.Int(1), 1);
  EXPECT_EQ(q.Int(2), 1);
}

TEST_F(SampleSchema, ColumnsThatReadersTakeByPosition) {
  auto first = [&](const std::string& table, size_t n) {
    std::vector<std::string> cols = ColumnNames("select * from " + table);
    cols.resize(std::min(cols.size(), n));
    return cols;
  };
  EXPECT_EQ(first("CLADR2", 12),
            (std::vector<std::string>{"IDN", "IDS", "CODREG", "CODDISTR", "CODTOWN", "CODPUNKT",
                                      "CODSTREET", "IDX", "IDXMAX", "STATUS", "LVL", "INDX"}));
  EXPECT_EQ(first("CLNAME", 2), (std::vector<std::string>{"NAME", "IDN"}));
  EXPECT_EQ(first("CLSOCR", 2), (std::vector<std::string>{"SOCR", "IDS"}));
  EXPECT_EQ(first("CLABBR", 2), (std::vector<std::string>{"SOCR", "IDS"}));
  EXPECT_EQ(first("VCLADR", 6),
            (std::vector<std::string>{"NAME", "CREGN", "CDIST", "CTOWN", "CPNKT", "CSTRT"}));
  EXPECT_EQ(first("CLATD", 6),
            (std::vector<std::string>{"CREGN", "CDIST", "CTOWN", "CPNKT", "CSTRT", "CATD"}));
  EXPECT_EQ(first("CLWORDS", 2), (std::vector<std::string>{"IDW", "WRD"}));
  EXPECT_EQ(first("WLIST", 2), (std::vector<std::string>{"IDN", "IDW"}));
}

TEST_F(SampleSchema, TheIndexesAQueryPlanNames) {
  // The object search by name and prefix names both indexes in its plan.
  fb::Query q(Conn());
  // Firebird refuses a statement whose PLAN names an index that is missing or cannot serve it, so
  // a successful run proves both names.
  q.SetSQL(
      "SELECT  N.NAME, N.IDN, A.IDS, A.CODREG, A.CODDISTR, A.CODTOWN, A.CODPUNKT, A.CODSTREET, "
      "A.IDX, A.IDXMAX, A.STATUS, A.LVL FROM CLNAME N INNER JOIN CLADR2 A ON N.IDN=A.IDN WHERE "
      "N.NAME STARTING WITH 'ЛЕН' AND N.NAME LIKE ?NAME\n AND  A.CODREG =?CODREG\n"
      "PLAN JOIN (N INDEX (PK_CLNAME), A INDEX(PK_CLADR2))");
  // ЛЕНИНА meets both conditions: it starts with ЛЕН, and НИН begins at its third letter, inside
  // the prefix.
  q.SetParam("NAME", "%НИН%");
  q.SetParam("CODREG", 33);
  q.Execute();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.Str(1), "ЛЕНИНА");
  // The lookups the importer's indexes were laid out for.
  struct Plan {
    const char* sql;
    std::vector<std::string> index;  // one of these
  };
  const Plan plans[] = {
      {"select * from CLADR2 WHERE ?IDX between IDX and IDXMAX order By IDXMAX", {"CLADR2_IDXMAX"}},
      {"select * from CLADR2 WHERE IDN=?IDN", {"PK_CLADR2", "CLADR2_IDN", "CLADR2_BEST_"}},
      {"select * from CLNAME WHERE NAME=?NAME", {"PK_CLNAME"}},
      {"SELECT * FROM CLNAME WHERE NAME STARTING WITH 'В' AND SOUNDEXC(NAME)=?NAME",
       {"CLNAME_SOUND"}},
      {"select IDW from CLWORDS WHERE SOUNDEXC(WRD)=?WRD", {"CLWORDS_SOUND"}},
      {"select IDW from CLWORDS WHERE WRD=?WRD", {"CLWORDS_WRD"}},
      {"SELECT  c2.idn FROM  cladr2 c2 WHERE  C2.IDN =?IDN AND C2.CODREG =?CODREG AND "
       "C2.CODDISTR =?CODDISTR",
       {"CLADR2_IDN_CODES", "CLADR2_BEST_DISTRICT"}},
      {"select CATD from CLATD WHERE CREGN=?CREGN and CDIST =?CDIST and CTOWN =?CTOWN and "
       "CPNKT =?CPNKT and CSTRT =?CSTRT",
       {"CLATD_CODES"}},
      {"SELECT Distinct L1.IDN FROM WLIST L1 inner join CLADR2 C on L1.IDN=C.IDN WHERE "
       "L1.IDW=?IDW",
       {"WLIST_IDW_IDN"}},
  };
  for (const Plan& p : plans) {
    fb::Query pq(Conn());
    pq.SetSQL(p.sql);
    std::string plan = pq.Plan();
    // One name found is enough, since the optimizer may choose among several. The match is on part
    // of the plan text, so CLADR2_BEST_ stands for each index whose name begins that way.
    EXPECT_TRUE(
        std::any_of(p.index.begin(), p.index.end(),
                    [&](const std::string& i) { return plan.find(i) != std::string::npos; }))
        << p.sql << "\n"
        << plan;
    // NATURAL in a Firebird plan is a scan of a whole table. A join could use the wanted index on
    // one table and still scan the other.
    EXPECT_EQ(plan.find("NATURAL"), std::string::npos) << p.sql << "\n" << plan;
  }
}

// The indexed searches compare SOUNDEXC of the stored text with a key passed in, so a name on
// which the two functions differ would not be found by a key from SoundExC.
TEST_F(SampleSchema, DatabaseKeyAgreesWithTheProgramsOnEveryNameAndWord) {
  for (const char* sql : {"SELECT NAME, SOUNDEXC(NAME) FROM CLNAME",
                          "SELECT WRD, SOUNDEXC(WRD) FROM CLWORDS WHERE IDW > 24"}) {
    fb::Query q(Conn());
    q.SetSQL(sql);
    int n = 0;
    for (q.Execute(); !q.Eof(); q.Next(), ++n) EXPECT_EQ(q.Str(2), SoundExC(q.Str(1))) << q.Str(1);
    EXPECT_GT(n, 100) << sql;
  }
}

TEST_F(SampleSchema, DatabaseKeyOfGivenTexts) {
  fb::Query q(Conn());
  q.SetSQL("SELECT SOUNDEXC(?) FROM RDB$DATABASE");
  auto key = [&](const std::string& text) {
    q.SetParam(1, text);
    q.Execute();
    std::string k = q.Str(1);
    q.Close();
    return k;
  };
  for (const test::Case& c : test::LoadCases("classifier/import_soundex.txt")) {
    EXPECT_EQ(key(c[0]), c[1]) << c.where();
    // Both functions are held to the expected key, because agreement alone would hide a mistake
    // they share.
    EXPECT_EQ(SoundExC(c[0]), c[1]) << c.where();
  }
  // Every byte as a following character, after a consonant and before one.
  for (int b = 0x21; b <= 0xFF; ++b) {
    std::string text = "Б";
    text += char(b);
    text += "Б";
    // The byte appears once between the two letters and then doubled at the end, which covers a
    // repeated character too.
    text += char(b);
    text += char(b);
    EXPECT_EQ(key(text), SoundExC(text)) << "byte " << b;
  }
}

TEST_F(SampleSchema, AddressTextsOfObjects) {
  fb::Query q(Conn());
  q.SetSQL("select * from GET_ADDRESS2(?, ?, ?, ?, ?, ?, ?, ?, ?)");
  for (const test::Case& c : test::LoadCases("classifier/import_get_address.txt")) {
    // Fields 0 to 5 of a case are numbers, 6 to 8 are texts and 9 is the expected address;
    // parameters count from 1, hence i + 1.
    for (int i = 0; i < 6; ++i) q.SetParam(i + 1, int64_t{std::stoi(c[i])});
    for (int i = 6; i < 9; ++i) q.SetParam(i + 1, c[i]);
    q.Execute();
    if (c[9] == "NO ROW") {
      EXPECT_TRUE(q.Eof()) << c.where() << ": " << q.Str(1);
    } else {
      ASSERT_FALSE(q.Eof()) << c.where();
      EXPECT_EQ(q.Str(1), c[9]) << c.where();
      q.Next();
      EXPECT_TRUE(q.Eof()) << c.where() << ": one row";
    }
    q.Close();
  }
}

TEST_F(SampleSchema, ObjectTexts) {
  for (const test::Case& c : test::LoadCases("classifier/import_get_object.txt")) {
    fb::Query q(Conn());
    // As the program sends it: the codes written into the text.
    q.SetSQL("SELECT * from GET_OBJECT(" + c[0] + ", " + c[1] + ", " + c[2] + ", " + c[3] + ", " +
             c[4] + ")");
    q.Execute();
    if (c[5] == "NO ROW") {
      EXPECT_TRUE(q.Eof()) << c.where();
    } else {
      ASSERT_FALSE(q.Eof()) << c.where();
      EXPECT_EQ(q.Str(1), c[5]) << c.where();
    }
  }
}

struct Range {
  std::array<int, 5> codes;
  int idx, idxmax, lvl;
};

std::vector<Range> AllRanges(fb::Connection& conn) {
  fb::Query q(conn);
  q.SetSQL("SELECT CODREG, CODDISTR, CODTOWN, CODPUNKT, CODSTREET, IDX, IDXMAX, LVL FROM CLADR2");
  std::vector<Range> out;
  for (q.Execute(); !q.Eof(); q.Next())
    out.push_back(
        {{q.Int(1), q.Int(2), q.Int(3), q.Int(4), q.Int(5)}, q.Int(6), q.Int(7), q.Int(8)});
  return out;
}

TEST_F(SampleSchema, APostalIndexFindsTheNarrowestDeepestRangeFirst) {
  std::vector<Range> rows = AllRanges(Conn());
  // Each bound of each range is a value to look up, because the set of covering ranges changes
  // there. Rows with IDXMAX 0 carry no range.
  std::set<int> indexes;
  for (const Range& r : rows)
    if (r.idxmax > 0) indexes.insert({r.idx, r.idxmax});
  ASSERT_GT(indexes.size(), 50u);
  fb::Query q(Conn());
  // The ORDER BY settles only IDXMAX. Among rows that share it the order comes from how the engine
  // reads them, and this test fixes that order too.
  q.SetSQL("select * from CLADR2 WHERE ?IDX between IDX and IDXMAX order By IDXMAX");
  for (int v : indexes) {
    // The best row: smallest IDXMAX, then highest IDX, then deepest level.
    std::tuple<int, int, int> best{INT32_MAX, 0, 0};
    // Negated values turn highest and deepest into smallest. For 160 inside 100-200 at level 1 and
    // 150-200 at level 2, the tuples are (200,-100,-1) and (200,-150,-2), and the second wins.
    for (const Range& r : rows)
      if (r.idx <= v && v <= r.idxmax)
        best = std::min(best, std::tuple<int, int, int>{r.idxmax, -r.idx, -r.lvl});
    q.SetParam("IDX", int64_t{v});
    q.Execute();
    ASSERT_FALSE(q.Eof()) << v;
    EXPECT_EQ((std::tuple<int, int, int>{q.Int("IDXMAX"), -q.Int("IDX"), -q.Int("LVL")}), best)
        << "index " << v << ": first row " << q.Int(3) << "," << q.Int(4) << "," << q.Int(5) << ","
        << q.Int(6) << "," << q.Int(7);
    q.Close();
  }
}

TEST_F(SampleSchema, RangesNestAndLevelsFollowTheCodes) {
  std::vector<Range> rows = AllRanges(Conn());
  std::map<std::array<int, 5>, const Range*> by_codes;
  // The map points into rows, which must not change while it is used. Where rows share their
  // codes, the last one read stays.
  for (const Range& r : rows) by_codes[r.codes] = &r;
  for (const Range& r : rows) {
    int lvl = 0;
    // The level is the position of the last nonzero code: 33,0,5,0,0 gives 3 although the second
    // code is empty.
    for (int l = 0; l < 5; ++l)
      if (r.codes[l] > 0) lvl = l + 1;
    EXPECT_EQ(r.lvl, lvl);
    EXPECT_LE(r.idx, r.idxmax);
    if (r.idxmax == 0) continue;
    // Walks up to the nearest ancestor that has a row. For 33,0,5,0,0 the step l = 2 is skipped
    // for its zero code, and l = 1 looks up 33,0,0,0,0.
    for (int l = lvl - 1; l >= 1; --l) {
      if (r.codes[l - 1] == 0) continue;
      std::array<int, 5> up{};
      for (int k = 0; k < l; ++k) up[k] = r.codes[k];
      auto it = by_codes.find(up);
      if (it == by_codes.end()) continue;
      EXPECT_LE(it->second->idx, r.idx);
      EXPECT_GE(it->second->idxmax, r.idxmax);
      // One ancestor is enough, since its own row is checked against the next one up.
      break;
    }
  }
}

}  // namespace
}  // namespace norvik::classifier
