// The lookups that read only what their callers use give what the plain queries they
// replace give, over every key of the sample classifier: the same rows in the same order
// (the rows of a name and type, the names of words), the same first row of the highest
// score (the best type of a name), the same next row of a name in a region.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "classifier/address_hints.h"
#include "classifier/classifier.h"
#include "classifier/fb/query.h"
#include "classifier/import/schema_script.h"
#include "classifier/lookup_rules.h"
#include "sample_db.h"

namespace norvik::test {
namespace {

// The tests share one connection. Each runs a lookup through C(), reads what the lookup left in
// qCLADR or qNAME, and compares it with a plain query run beside it. Rows, Plain and Table build
// the text or numbers compared. A lookup leaves its query on its first row, so nothing may advance
// it before Rows reads it.
class LookupWalks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
    cls_ = std::make_unique<Classifier>();
    // Set before Open, as the connection is to start without a cache. With one, a repeated key
    // could be answered from kept rows and the walk under test would not run.
    cls_->SetLookupCacheBudget(0);  // every answer from the database
    fb::ConnectParams p;
    p.database = SampleDbPath();
    p.user = "SYSDBA";
    cls_->Open(p);
  }
  static void TearDownTestSuite() { cls_.reset(); }
  Classifier& C() { return *cls_; }

  // Every remaining row of q, all columns as text.
  static std::string Rows(fb::Query& q) {
    // Starts at the row q stands on and leaves q at its end, so a result can be read only once.
    // Rows (1,2) and (3,4) give "1,2,;3,4,;" and no rows give an empty string. Comparing two such
    // texts therefore checks the order of the rows as well as their values.
    std::string r;
    for (; !q.Eof(); q.Next()) {
      for (int k = 1; k <= q.FieldCount(); ++k) r += q.Str(k) + ",";
      r += ";";
    }
    return r;
  }
  // The rows of an SQL text with integer parameters, through a plain query.
  std::string Plain(const std::string& sql, const std::map<std::string, int32_t>& params) {
    // A query of its own on the shared connection, so the expected rows can be fetched without
    // moving qCLADR or qNAME.
    fb::Query q(C().Connection());
    q.SetSQL(sql);
    for (auto& [name, v] : params) q.SetParam(name, v);
    q.Execute();
    return Rows(q);
  }
  // Reads the whole result before returning, so callers can run other queries while looping over
  // it. Column k of the query is element k-1 of a row.
  std::vector<std::vector<int32_t>> Table(const std::string& sql) {
    fb::Query q(C().Connection());
    q.SetSQL(sql);
    std::vector<std::vector<int32_t>> rows;
    for (q.Execute(); !q.Eof(); q.Next()) {
      rows.emplace_back();
      for (int k = 1; k <= q.FieldCount(); ++k) rows.back().push_back(q.Int(k));
    }
    return rows;
  }
  static inline std::unique_ptr<Classifier> cls_;
};

// Only the plans matter here: the return values are ignored, so key 1 need not exist. The closing
// parenthesis in "ORDER CLADR2_IDN)" keeps a longer index name such as CLADR2_IDN_IDS from
// matching, and ORDER asks for rows read in index order.
TEST_F(LookupWalks, TheClassifierHasTheWalksIndexes) {
  C().FindCladrByNameType(1, 1);
  EXPECT_NE(C().qCLADR().Plan().find("CLADR2_IDN_IDS"), std::string::npos);
  C().FindCladrByName(1);
  EXPECT_NE(C().qCLADR().Plan().find("ORDER CLADR2_IDN)"), std::string::npos);
  TParsedAddress a;
  C().FindBestTypeForName(a, 1);
  EXPECT_NE(C().qCLADR().Plan().find("CLADR2_BEST_NAME"), std::string::npos);
}

TEST_F(LookupWalks, RowsOfANameAndTypeAreThoseOfThePlainQuery) {
  auto pairs = Table("select distinct IDN, IDS from CLADR2");
  ASSERT_GT(pairs.size(), 300u);
  int out_of_code_order = 0;
  for (auto& p : pairs) {
    std::string want =
        Plain("select * from CLADR2 WHERE IDN=?IDN and IDS=?IDS", {{"IDN", p[0]}, {"IDS", p[1]}});
    ASSERT_TRUE(C().FindCladrByNameType(p[0], p[1]));
    ASSERT_EQ(Rows(C().qCLADR()), want) << p[0] << " " << p[1];
    // The same rows, without a context, from the context lookup (its column list).
    ASSERT_TRUE(C().FindCladrInContext(TKladrCodes{}, p[0], p[1]));
    // Compared with a query of its own, since this lookup returns a named column list where the
    // one above returns every column.
    std::string in_context = Rows(C().qCLADR());
    ASSERT_EQ(in_context, Plain("SELECT  c2.idn, c2.ids, c2.codreg, c2.coddistr, c2.codtown, "
                                "c2.codpunkt, c2.codstreet, c2.idx, c2.idxmax, c2.status, c2.lvl "
                                "FROM  cladr2 c2 WHERE  C2.IDN =?IDN AND C2.IDS =?IDS",
                                {{"IDN", p[0]}, {"IDS", p[1]}}));
    // A walk down the primary key (code order) would give these in another order.
    std::string by_codes = Plain(
        "select * from CLADR2 WHERE IDN=?IDN and IDS=?IDS order by CODREG, CODDISTR, CODTOWN, "
        "CODPUNKT, CODSTREET",
        {{"IDN", p[0]}, {"IDS", p[1]}});
    // Counts the pairs whose rows come in another order when sorted by codes. Without enough of
    // them, a lookup returning code order would pass the comparison above unnoticed.
    out_of_code_order += by_codes != want;
  }
  EXPECT_GT(out_of_code_order, 10);
}

TEST_F(LookupWalks, RowsOfANameAreThoseOfThePlainQuery) {
  auto names = Table("select distinct IDN from CLADR2");
  ASSERT_GT(names.size(), 300u);
  int out_of_code_order = 0;
  for (auto& n : names) {
    std::string want = Plain("select * from CLADR2 WHERE IDN=?IDN", {{"IDN", n[0]}});
    ASSERT_TRUE(C().FindCladrByName(n[0]));
    ASSERT_EQ(Rows(C().qCLADR()), want) << n[0];
    // The type of the first of them, without a context.
    fb::Query first(C().Connection());
    first.SetSQL("select IDS from CLADR2 WHERE IDN=?IDN");
    first.SetParam("IDN", n[0]);
    first.Execute();
    // The type expected is that of the first row the plain query gives, so this too depends on row
    // order.
    ASSERT_EQ(C().FindTypeInContext(TKladrCodes{}, n[0]), first.Int(1)) << n[0];
    out_of_code_order +=
        Plain(
            "select * from CLADR2 WHERE IDN=?IDN order by IDS, CODREG, CODDISTR, CODTOWN, "
            "CODPUNKT, CODSTREET",
            {{"IDN", n[0]}}) != want;
  }
  EXPECT_GT(out_of_code_order, 10);
}

// The region of a name: the first row of level 1 the walk over all its rows meets, and
// qCLADR left on it (or at its end).
TEST_F(LookupWalks, RegionOfANameIsThatOfTheWalk) {
  int regions = 0;
  for (auto& n : Table("select distinct IDN from CLADR2")) {
    fb::Query walk(C().Connection());
    walk.SetSQL("select * from CLADR2 WHERE IDN=?IDN");
    walk.SetParam("IDN", n[0]);
    std::string want = "-1";
    for (walk.Execute(); !walk.Eof(); walk.Next()) {
      // Columns 3 to 7 are region, district, town, locality and street. A row is a region when the
      // first is set and the other four are zero: 33,0,0,0,0 is one, 33,0,5,0,0 is not.
      bool region = walk.Int(3) > 0;
      for (int col = 4; col <= 7; ++col) region = region && walk.Int(col) == 0;
      if (region) {
        want = std::to_string(walk.Int(2)) + " " + std::to_string(walk.Int(3));
        break;
      }
    }
    const int32_t ids = RegionTypeOfName(C(), n[0]);
    fb::Query& q = C().qCLADR();
    // A negative type means no region was found. The region code is read from qCLADR only when
    // there is one, because otherwise the query is at its end, as the next line checks.
    ASSERT_EQ(ids < 0 ? "-1" : std::to_string(ids) + " " + std::to_string(q.Int(3)), want) << n[0];
    if (ids < 0) { EXPECT_TRUE(q.Eof()); }
    regions += ids > 0;
  }
  EXPECT_GT(regions, 0);
}

TEST_F(LookupWalks, BestTypeIsThatOfThePlainQuerysFirstHighestRow) {
  auto rows = Table("select IDN, CODREG, CODDISTR, CODTOWN from CLADR2");
  // A row with name 7 in region 33, district 2, town 5 gives the keys 7 alone, 7 in 33, 7 in 33/2,
  // 7 in 33 with town 5, and 7 in 34. The set drops repeats, such as the district key when the
  // district is 0.
  std::set<std::vector<int32_t>> keys;  // IDN and an address's codes
  for (auto& r : rows) {
    keys.insert({r[0], 0, 0, 0});
    keys.insert({r[0], r[1], 0, 0});
    keys.insert({r[0], r[1], r[2], 0});
    keys.insert({r[0], r[1], 0, r[3]});
    keys.insert({r[0], r[1] + 1, 0, 0});  // a region without the name
  }
  ASSERT_GT(keys.size(), 1000u);
  int ties = 0;
  for (auto& k : keys) {
    TParsedAddress a;
    a.Codes.CODREG = k[1];
    a.Codes.CODDISTR = k[2];
    a.Codes.CODTOWN = k[3];
    // The expected type comes from reading every row of this SQL and offering each to the pick.
    // FindBestTypeForName must reach the same type.
    lookup::BestTypeSql how = lookup::BestTypeSqlFor(a.Codes);
    fb::Query q(C().Connection());
    q.SetSQL(how.sql);
    q.SetParam("IDN", k[0]);
    lookup::BindContext(q, a.Codes, how.depth);
    lookup::BestTypePick pick;
    std::map<int64_t, std::set<int32_t>> types_by_score;
    for (q.Execute(); !q.Eof(); q.Next()) {
      pick.Offer(q.Int(2), q.Int(5), q.Int(6));
      // Joins both score columns into one sortable key, the first weighing more: 4 and 12 give
      // 4012. This holds while the second stays within 0 to 999. The key serves only to count
      // ties, not to choose the expected type.
      types_by_score[int64_t{q.Int(5)} * 1000 + q.Int(6)].insert(q.Int(2));
    }
    ASSERT_EQ(C().FindBestTypeForName(a, k[0]), pick.Ids())
        << k[0] << " in " << k[1] << " " << k[2] << " " << k[3];
    EXPECT_TRUE(C().qCLADR().Eof());
    // The map is sorted, so its last entry has the highest score. More than one type there means
    // that only the order of the rows settles the answer.
    ties += !types_by_score.empty() && types_by_score.rbegin()->second.size() > 1;
  }
  EXPECT_GT(ties, 10);  // the first of equal scores is what decides these
}

TEST_F(LookupWalks, NextRowOfANameInARegionIsThatOfTheWalk) {
  auto names = Table("select IDN from CLADR2 group by IDN having count(distinct CODREG) > 1");
  ASSERT_GT(names.size(), 20u);
  int found = 0, before_the_row = 0;
  for (auto& n : names) {
    const int32_t idn = n[0];
    // The position in this list stands for the position of the walk below, so both queries must
    // give the rows of a name in the same order.
    auto rows = Table("select IDS, CODREG, CODDISTR from CLADR2 WHERE IDN=" + std::to_string(idn));
    // The extra 99 adds a region whether or not the name has rows there; where it has none, the
    // lookup must find nothing.
    std::set<int32_t> regions{99};
    for (auto& r : rows) regions.insert(r[1]);
    // The callers stand on any row: the first, the second, a region's.
    for (std::size_t at = 0; at < rows.size(); ++at) {
      for (int32_t region : regions) {
        if (region == rows[at][1]) continue;
        std::string want;
        // Takes the first row of the region after the current one. With rows in regions 33, 37, 33
        // and the walk on the second, region 33 gives the third row; from the third row, region 37
        // gives nothing, though the second row has it.
        for (std::size_t j = at + 1; j < rows.size() && want.empty(); ++j)
          if (rows[j][1] == region)
            want = std::to_string(rows[j][0]) + "," + std::to_string(rows[j][2]);
        for (std::size_t j = 0; j < at; ++j) before_the_row += rows[j][1] == region;
        // Opened afresh for each case and moved forward to row number at. The row found is read
        // from qCLADR, not from this query.
        fb::Query walk(C().Connection());
        walk.SetSQL("select * from CLADR2 WHERE IDN=?IDN");
        walk.SetParam("IDN", idn);
        walk.Execute();
        for (std::size_t j = 0; j < at; ++j) walk.Next();
        std::string got;
        if (C().FindCladrInRegionAfter(walk, region))
          got = std::to_string(C().qCLADR().Int("IDS")) + "," +
                std::to_string(C().qCLADR().Int("CODDISTR"));
        ASSERT_EQ(got, want) << idn << " row " << at << " region " << region;
        found += !want.empty();
      }
    }
  }
  EXPECT_GT(found, 20);
  EXPECT_GT(before_the_row, 0);  // rows of the region before the row are passed over
}

// Without a context: the rows of every name, and of the name of every word.
TEST_F(LookupWalks, ObjectsOfANameAreThoseOfTheJoin) {
  fb::Query names(C().Connection());
  names.SetSQL("select NAME from CLNAME");
  int n = 0;
  const TKladrCodes none;
  for (names.Execute(); !names.Eof(); names.Next(), ++n) {
    fb::Query q(C().Connection());
    q.SetSQL(
        "SELECT  N.NAME, N.IDN, A.IDS, A.CODREG, A.CODDISTR, A.CODTOWN, A.CODPUNKT, "
        "A.CODSTREET, A.IDX, A.IDXMAX, A.STATUS, A.LVL FROM CLNAME N INNER JOIN CLADR2 A ON "
        "N.IDN=A.IDN WHERE N.NAME =?NAME");
    q.SetParam("NAME", names.Str(1));
    q.Execute();
    const std::string want = Rows(q);
    // Fails if a name in CLNAME has no object, so each name of the sample must have at least one.
    ASSERT_TRUE(C().FindObjectByName(none, names.Str(1)));
    ASSERT_EQ(Rows(C().qNAME()), want);
  }
  EXPECT_GT(n, 300);
  auto words = Table("select IDW from CLWORDS where IDW > 24");
  for (auto& w : words) {
    std::string want = Plain(
        "Select N.IDN,c.codreg,c.coddistr,c.codtown,c.codpunkt,c.codstreet from CLNAME N inner "
        "JOIN CLADR2 C on n.idn=c.idn where N.NAME=(select WRD from clwords where IDW=?IDW)",
        {{"IDW", w[0]}});
    // -1 counts as no rows. That is the expected answer for a word that is not by itself a whole
    // name, as the subquery compares its text with the full NAME.
    const bool ok = C().FindObjectByWordName(none, w[0]) != -1;
    ASSERT_EQ(ok ? Rows(C().qNAME()) : std::string(), want) << w[0];
  }
}

TEST_F(LookupWalks, NamesOfWordsAreThoseOfTheDistinctJoin) {
  const std::vector<TKladrCodes> contexts = [] {
    std::vector<TKladrCodes> c(6);
    c[1].CODREG = 33;
    c[2].CODREG = 33, c[2].CODDISTR = 2;
    c[3].CODREG = 33, c[3].CODTOWN = 5;
    c[4].CODREG = 33, c[4].CODTOWN = 5, c[4].CODPUNKT = 1;
    c[5].CODREG = 37;
    return c;
  }();
  // Indexed by context depth: entry d restricts the first d levels. At depth 3, region 33 with
  // town 5 thus also requires district 0. There are entries for depths 0 to 4 only, so no context
  // used here may set a street code.
  const char* filters[] = {
      "", "and C.CODREG =?CODREG", "and C.CODREG =?CODREG AND C.CODDISTR =?CODDISTR",
      "and C.CODREG =?CODREG AND C.CODDISTR =?CODDISTR AND C.CODTOWN =?CODTOWN",
      "and C.CODREG =?CODREG AND C.CODDISTR =?CODDISTR AND C.CODTOWN =?CODTOWN AND "
      "C.CODPUNKT =?CODPUNKT"};
  // Binds the word and just the codes that the filter of that depth names: at depth 2, CODREG and
  // CODDISTR.
  auto params = [](const TKladrCodes& k, int depth, int32_t idw) {
    std::map<std::string, int32_t> p{{"IDW", idw}};
    const char* names[] = {"CODREG", "CODDISTR", "CODTOWN", "CODPUNKT"};
    for (int l = 0; l < depth; ++l) p[names[l]] = k[l];
    return p;
  };
  // Words alone.
  auto words = Table("select IDW from CLWORDS where IDW > 24");
  ASSERT_GT(words.size(), 200u);
  int many = 0;
  for (auto& w : words)
    for (const TKladrCodes& k : contexts) {
      const int depth = lookup::ContextDepth(k);
      std::string want = Plain(std::string("SELECT Distinct L1.IDN FROM WLIST L1 inner join CLADR2 "
                                           "C on L1.IDN=C.IDN WHERE L1.IDW=?IDW\n") +
                                   filters[depth],
                               params(k, depth, w[0]));
      const bool ok = C().FindObjectByWord(k, w[0]) != -1;
      ASSERT_EQ(ok ? Rows(C().qNAME()) : std::string(), want) << w[0];
      many += std::count(want.begin(), want.end(), ';') > 1;
    }
  EXPECT_GT(many, 50);
  // A word with the other words of its names and one more.
  auto name_words = Table("select IDN, IDW from WLIST order by IDN, IDW");
  std::map<int32_t, std::vector<int32_t>> by_name;
  for (auto& r : name_words) by_name[r[0]].push_back(r[1]);
  // Each name also within the codes of one of its objects (a locality's among them).
  std::map<int32_t, TKladrCodes> own;
  // Each row overwrites all four codes, so the last one stays. Sorting by CODPUNKT puts the
  // highest locality code last: a name with rows at localities 0 and 7 keeps the codes of the
  // latter.
  for (auto& r : Table("select IDN, CODREG, CODDISTR, CODTOWN, CODPUNKT from CLADR2 order by "
                       "CODPUNKT"))
    for (int l = 0; l < 4; ++l) own[r[0]][l] = r[1 + l];
  int cases = 0, found_in_locality = 0;
  for (auto& [idn, ws] : by_name) {
    if (ws.size() < 2) continue;
    std::string list;
    for (std::size_t i = 1; i < ws.size(); ++i) list += std::to_string(ws[i]) + ",";
    // Words 30, 41, 58 give "41,58,31": all but the first, then the first plus one. IN needs only
    // one of them to match, and a repeated number, as from words 30 and 31, changes nothing.
    list += std::to_string(ws[0] + 1);
    std::vector<TKladrCodes> in = contexts;
    in.push_back(own[idn]);
    for (const TKladrCodes& k : in) {
      const int depth = lookup::ContextDepth(k);
      std::string want = Plain(
          "SELECT Distinct L1.IDN FROM WLIST L1 inner join WLIST L2 on L1.IDN=L2.IDN inner join "
          "CLADR2 C on L1.IDN=C.IDN\nWHERE L1.IDW=?IDW  AND L2.IDW IN (" +
              list + ")\n" + filters[depth],
          params(k, depth, ws[0]));
      TParsedAddress a;
      a.Codes = k;
      const bool ok = C().FindObjectByWords(a, ws[0], list) != -1;
      ASSERT_EQ(ok ? Rows(C().qNAME()) : std::string(), want) << ws[0] << " with " << list;
      ++cases;
      // Counts matches at locality depth, to show that the deepest filter was tested on names it
      // does find.
      found_in_locality += ok && depth == 4;
    }
  }
  EXPECT_GT(cases, 300);
  EXPECT_GT(found_in_locality, 3);
}

// A classifier imported before the walks' indexes existed: the lookups keep to the plain
// queries and still find their rows.
TEST(LookupWalksWithoutIndexes, PlainQueriesOnAnOlderClassifier) {
  fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("norvik-walks-" + std::to_string(getpid()) + ".fdb"))
                               .string();
  std::filesystem::remove(path);
  fb::ConnectParams p;
  p.database = path;
  p.user = "SYSDBA";
  p.forced_writes = false;
  {
    // The block closes this connection before the classifier opens the same file.
    fb::Connection conn;
    conn.CreateDatabase(p);
    // Only the statements meant to run before loading are executed, then the rows are inserted by
    // hand.
    for (auto& st : classifier::Schema().before_load) conn.ExecuteImmediate(st);
    conn.ExecuteImmediate("insert into CLNAME (NAME, IDN) values ('A', 1)");
    for (const char* codes : {"10, 1, 5, 0, 1", "10, 1, 5, 0, 2", "11, 0, 7, 0, 0"})
      conn.ExecuteImmediate(std::string("insert into CLADR2 values (1, 19, ") + codes +
                            ", 0, 0, 0, 5, 0)");
  }
  Classifier c;
  c.Open(p);
  ASSERT_TRUE(c.FindCladrByNameType(1, 19));
  // Checking the SQL text shows which query was chosen; the rows alone would not tell.
  EXPECT_EQ(c.qCLADR().SQL(), "select * from CLADR2 WHERE IDN=?IDN and IDS=?IDS");
  ASSERT_TRUE(c.FindCladrByName(1));
  EXPECT_EQ(c.qCLADR().SQL(), "select * from CLADR2 WHERE IDN=?IDN");
  // The query passed in is the same one the result is read from. It stands on a row of region 10,
  // and the only row of region 11 is the one with town 7.
  EXPECT_TRUE(c.FindCladrInRegionAfter(c.qCLADR(), 11));
  EXPECT_EQ(c.qCLADR().Int("CODTOWN"), 7);
  TParsedAddress a;
  EXPECT_EQ(c.FindBestTypeForName(a, 1), 19);
  EXPECT_EQ(c.qCLADR().SQL(), "select * from CLADR2 WHERE IDN=?IDN");
  EXPECT_TRUE(c.FindObjectByName(TKladrCodes{}, "A"));
  EXPECT_EQ(c.qNAME().Int(2), 1);
  c.Close();
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace norvik::test
