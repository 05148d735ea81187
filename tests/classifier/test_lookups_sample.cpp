// The classifier lookups on the sample classifier: SQL texts and query objects, main
// paths, not-found results, limits, context filters and the injection-proof binding.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

#include "case_file.h"
#include "sample_db.h"
#include "text/utf8_cp1251.h"

namespace norvik::test {
namespace {

// Codes are written from the region down, separated by blanks: "33 0 5 0 23" is region 33, no
// district, town 5, no punkt, street 23.
TKladrCodes Codes(const std::string& text) {
  std::istringstream in(text);
  TKladrCodes c;
  for (int level = 0; level < 5; ++level) in >> c[level];
  return c;
}

// The five codes stand in adjacent columns, and first_col is the column of the region. It differs
// by lookup: 3 on the CLADR2 rows, 4 on the rows of the object lookups by name, 2 after
// FindObjectByWordName.
std::string CodesText(const fb::Query& q, int first_col) {
  std::string s;
  for (int i = 0; i < 5; ++i) s += (i ? "." : "") + std::to_string(q.Int(first_col + i));
  return s;
}

// The codes of every remaining row, sorted, joined by blanks.
std::string RowCodes(fb::Query& q, int first_col) {
  // Walks the query to its end, so a test that needs the rows again must run the lookup again. The
  // sort is by text, which puts 33.15 before 33.4, and frees the expected values from the order of
  // the rows.
  std::vector<std::string> rows;
  for (; !q.Eof(); q.Next()) rows.push_back(CodesText(q, first_col));
  std::sort(rows.begin(), rows.end());
  std::string s;
  for (auto& r : rows) s += (s.empty() ? "" : " ") + r;
  return s;
}

// Throws on a text without a number, an empty one included, so the table in Call converts only the
// arguments a lookup really takes.
int32_t i(const std::string& s) { return int32_t(std::stol(s)); }

class Lookups : public SampleDb {
 protected:
  // Counts the statements executed on the connection while it lives.
  struct ExecCount {
    // The trace function captures this, so the object must stay where it was built. The former
    // trace is read before it is replaced, is not called while counting goes on, and comes back in
    // the destructor, also when an ASSERT leaves the test early.
    fb::Connection& conn;
    fb::TraceFn before;
    int n = 0;
    explicit ExecCount(fb::Connection& c) : conn(c), before(c.Trace()) {
      conn.SetTrace([this](const std::string&, std::chrono::microseconds) { ++n; });
    }
    ~ExecCount() { conn.SetTrace(before); }
  };

  // Identifiers are the importer's numbering: tests take them from names and types.
  int32_t Idn(const std::string& name) {
    // This runs a lookup of its own and moves qNAME. Take the identifier before the lookup under
    // test, or as its argument, and not between that lookup and the reading of its rows.
    if (!C().FindName(name)) throw std::runtime_error("no name " + Cp1251ToUtf8(name));
    return C().qNAME().Int(2);
  }
  int32_t Ids(const std::string& socr) {
    if (!C().FindSocr(socr)) throw std::runtime_error("no type " + Cp1251ToUtf8(socr));
    // The type lookup moves qSOCR in the same way, so an identifier needed later is kept in a
    // variable.
    return C().qSOCR().Int(2);
  }

  fb::Query& Q(const std::string& name) {
    if (name == "qCLADR") return C().qCLADR();
    if (name == "qNAME") return C().qNAME();
    if (name == "qSOCR") return C().qSOCR();
    if (name == "qABBR") return C().qABBR();
    if (name == "qTMP") return C().qTMP();
    throw std::runtime_error("no query object " + name);
  }

  // Runs the lookup named by a case line: codes, then two arguments.
  void Call(const std::string& lookup, const TKladrCodes& k, const std::string& a,
            const std::string& b) {
    // Only the codes of the address are filled, the house parts and the index keep their defaults.
    TParsedAddress address;
    address.Codes = k;
    // One signature for every entry lets a single table hold lookups with different parameters,
    // and each lambda ignores what its lookup does not take. Results are dropped, because the
    // caller looks only at the SQL text left behind. Identifiers go through i(), names and words
    // are passed as they stand.
    const std::map<std::string,
                   std::function<void(Classifier&, const TKladrCodes&, const TParsedAddress&,
                                      const std::string&, const std::string&)>>
        calls = {
            {"FindCladrByNameType",
             [](auto& c, auto&, auto&, auto& a, auto& b) { c.FindCladrByNameType(i(a), i(b)); }},
            {"FindCladrByName",
             [](auto& c, auto&, auto&, auto& a, auto&) { c.FindCladrByName(i(a)); }},
            {"FindCladrInRegion", [](auto& c, auto& k, auto&, auto& a,
                                     auto& b) { c.FindCladrInRegion(i(a), i(b), k.CODREG); }},
            {"FindCladrInDistrict",
             [](auto& c, auto& k, auto&, auto& a, auto& b) {
               c.FindCladrInDistrict(i(a), i(b), k.CODREG, k.CODDISTR);
             }},
            {"FindCladrInTown",
             [](auto& c, auto& k, auto&, auto& a, auto& b) {
               c.FindCladrInTown(i(a), i(b), k.CODREG, k.CODDISTR, k.CODTOWN);
             }},
            {"FindCladrInPunkt",
             [](auto& c, auto& k, auto&, auto& a, auto& b) {
               c.FindCladrInPunkt(i(a), i(b), k.CODREG, k.CODDISTR, k.CODTOWN, k.CODPUNKT);
             }},
            {"FindCladrInContext", [](auto& c, auto& k, auto&, auto& a,
                                      auto& b) { c.FindCladrInContext(k, i(a), i(b)); }},
            {"FindTypeInContext",
             [](auto& c, auto& k, auto&, auto& a, auto&) { c.FindTypeInContext(k, i(a)); }},
            {"FindCladrByIndex",
             [](auto& c, auto&, auto&, auto& a, auto&) { c.FindCladrByIndex(i(a)); }},
            {"FindBestTypeForName",
             [](auto& c, auto&, auto& ad, auto& a, auto&) { c.FindBestTypeForName(ad, i(a)); }},
            {"GetName", [](auto& c, auto&, auto&, auto& a, auto&) { c.GetName(i(a)); }},
            {"FindName", [](auto& c, auto&, auto&, auto& a, auto&) { c.FindName(a); }},
            {"FindObjectByName",
             [](auto& c, auto& k, auto&, auto& a, auto&) { c.FindObjectByName(k, a); }},
            {"FindObjectBySound",
             [](auto& c, auto& k, auto&, auto& a, auto&) { c.FindObjectBySound(k, a); }},
            {"FindNameBySound",
             [](auto& c, auto&, auto&, auto& a, auto&) { c.FindNameBySound(a); }},
            {"FindNameLike", [](auto& c, auto&, auto&, auto& a, auto& b) { c.FindNameLike(a, b); }},
            {"FindObjectLike",
             [](auto& c, auto& k, auto&, auto& a, auto& b) { c.FindObjectLike(k, a, b); }},
            {"FindRegionByPrefix",
             [](auto& c, auto&, auto&, auto& a, auto&) { c.FindRegionByPrefix(a); }},
            {"FindRegionByName",
             [](auto& c, auto&, auto&, auto& a, auto&) { c.FindRegionByName(i(a)); }},
            {"FindDistrictByPrefix",
             [](auto& c, auto& k, auto&, auto& a, auto&) { c.FindDistrictByPrefix(k.CODREG, a); }},
            {"FindObjectByWord",
             [](auto& c, auto& k, auto&, auto& a, auto&) { c.FindObjectByWord(k, i(a)); }},
            {"FindObjectByWordName",
             [](auto& c, auto& k, auto&, auto& a, auto&) { c.FindObjectByWordName(k, i(a)); }},
            {"FindObjectByWords",
             [](auto& c, auto&, auto& ad, auto& a, auto& b) { c.FindObjectByWords(ad, i(a), b); }},
            {"GetSocr", [](auto& c, auto&, auto&, auto& a, auto&) { c.GetSocr(i(a)); }},
            {"FindSocr", [](auto& c, auto&, auto&, auto& a, auto&) { c.FindSocr(a); }},
            {"FindSocrById", [](auto& c, auto&, auto&, auto& a, auto&) { c.FindSocrById(i(a)); }},
            {"FindWord", [](auto& c, auto&, auto&, auto& a, auto&) { c.FindWord(a); }},
            {"FindWordBySound",
             [](auto& c, auto&, auto&, auto& a, auto&) { c.FindWordBySound(a); }},
            {"FindAbbr", [](auto& c, auto&, auto&, auto& a, auto&) { c.FindAbbr(a); }},
            {"GetCatd", [](auto& c, auto& k, auto&, auto&, auto&) { c.GetCatd(k); }},
            {"GetAddressText",
             [](auto& c, auto&, auto& ad, auto&, auto&) { c.GetAddressText(ad); }},
            {"GetObjectText", [](auto& c, auto& k, auto&, auto&, auto&) { c.GetObjectText(k); }},
        };
    // A misspelt lookup in the case file must fail with its name, not pass as a case that did
    // nothing.
    auto it = calls.find(lookup);
    if (it == calls.end()) throw std::runtime_error("no lookup " + lookup);
    it->second(C(), k, address, a, b);
  }
};

// --- The SQL texts and the query objects.

TEST_F(Lookups, EachLookupLeavesItsSqlTextOnItsQueryObject) {
  // The columns are the lookup, its query object, the context codes, two arguments and the
  // expected SQL.
  for (const Case& c : LoadCases("classifier/lookups_sql.txt")) {
    std::string expected = c[5];
    std::replace(expected.begin(), expected.end(), '\xB6', '\n');  // the pilcrow of the table
    // A text of an earlier case must not be mistaken for this one's.
    Q(c[1]).SetSQL("-- none");
    SCOPED_TRACE(c.where());
    ASSERT_NO_THROW(Call(c[0], Codes(c[2]), c[3], c[4]));
    // Both sides are converted alike, which leaves the comparison unchanged and makes the Cyrillic
    // readable in a failure message.
    EXPECT_EQ(Cp1251ToUtf8(Q(c[1]).SQL()), Cp1251ToUtf8(expected));
  }
  // CloseQueries does not touch qTMP, so that one is closed by itself.
  C().CloseQueries();
  C().qTMP().Close();
}

TEST_F(Lookups, ReadTypeIdsTakesTheIdsOfTheRegionAndDistrictTypes) {
  // With -1 put in first, the values checked below can only come from ReadTypeIds and not from an
  // earlier setup of the fixture.
  C().FRegionSocrId = -1;
  C().FDistrictSocrId = -1;
  C().ReadTypeIds();
  ASSERT_TRUE(C().FindSocr("ОБЛ"));
  EXPECT_EQ(C().FRegionSocrId, C().qSOCR().Int(2));
  ASSERT_TRUE(C().FindSocr("Р-Н"));
  EXPECT_EQ(C().FDistrictSocrId, C().qSOCR().Int(2));
  EXPECT_NE(C().FRegionSocrId, C().FDistrictSocrId);
}

TEST_F(Lookups, CloseQueriesClosesFourQueryObjectsAndLeavesTheProcedureQuery) {
  // Each of these calls leaves a different query object open, which gives CloseQueries something
  // to close. GetObjectText is the one that opens qTMP.
  ASSERT_TRUE(C().FindCladrByName(Idn("МУРОМ")));
  ASSERT_TRUE(C().FindName("МУРОМ"));
  ASSERT_TRUE(C().FindSocr("Г"));
  ASSERT_TRUE(C().FindAbbr("УЛИЦА"));
  ASSERT_FALSE(C().GetObjectText(Codes("33 0 5 0 0")).empty());
  C().CloseQueries();
  EXPECT_FALSE(C().qCLADR().Active());
  EXPECT_FALSE(C().qNAME().Active());
  EXPECT_FALSE(C().qSOCR().Active());
  EXPECT_FALSE(C().qABBR().Active());
  EXPECT_TRUE(C().qTMP().Active());
  C().qTMP().Close();
}

// --- A. Object rows.

TEST_F(Lookups, ObjectRowsByNameTypeAndCodes) {
  Classifier& c = C();
  const int32_t town = Ids("Г"), district = Ids("Р-Н"), street = Ids("УЛ"), village = Ids("Д");
  ASSERT_TRUE(c.FindCladrByNameType(Idn("МУРОМ"), town));
  // The CLADR2 row starts with the name identifier and the type identifier, and the five codes
  // follow from column 3.
  EXPECT_EQ(c.qCLADR().Int(1), Idn("МУРОМ"));
  EXPECT_EQ(c.qCLADR().Int(2), town);
  EXPECT_EQ(CodesText(c.qCLADR(), 3), "33.0.5.0.0");
  // The name exists, but not with this type: both have to match in one row.
  EXPECT_FALSE(c.FindCladrByNameType(Idn("МУРОМ"), district));
  ASSERT_TRUE(c.FindCladrByName(Idn("ГУСЬ-ХРУСТАЛЬНЫЙ")));  // the town and the district
  EXPECT_EQ(RowCodes(c.qCLADR(), 3), "33.0.2.0.0 33.4.0.0.0");
  EXPECT_FALSE(c.FindCladrByName(-1));

  ASSERT_TRUE(c.FindCladrInRegion(Idn("ЮРЬЕВЕЦ"), town, 37));  // not the microdistrict in 33
  EXPECT_EQ(CodesText(c.qCLADR(), 3), "37.20.1.0.0");
  // Region 33 has an object of this name, but it is a microdistrict, so asking for a town finds
  // nothing.
  EXPECT_FALSE(c.FindCladrInRegion(Idn("ЮРЬЕВЕЦ"), town, 33));
  ASSERT_TRUE(c.FindCladrInDistrict(Idn("НИКУЛИНО"), village, 33, 15));  // one of its two
  EXPECT_EQ(RowCodes(c.qCLADR(), 3), "33.15.0.5.0");
  const int32_t soviet = Idn("СОВЕТСКАЯ");
  // The town lookup does not compare the punkt, so it also returns the street of punkt 1 inside
  // the town. The next lookup adds that code and keeps only 33.0.5.1.3.
  ASSERT_TRUE(c.FindCladrInTown(soviet, street, 33, 0, 5));  // in МУРОМ and in ВЕРБОВСКИЙ
  EXPECT_EQ(RowCodes(c.qCLADR(), 3), "33.0.5.0.23 33.0.5.1.3");
  ASSERT_TRUE(c.FindCladrInPunkt(soviet, street, 33, 0, 5, 1));
  EXPECT_EQ(RowCodes(c.qCLADR(), 3), "33.0.5.1.3");
  EXPECT_FALSE(c.FindCladrInPunkt(soviet, street, 33, 0, 5, 2));
}

TEST_F(Lookups, ObjectRowsByPostalIndexComeNarrowestFirst) {
  fb::Query& q = C().qCLADR();
  ASSERT_TRUE(C().FindCladrByIndex(602205));
  int rows = 0, last_max = 0;
  for (; !q.Eof(); q.Next(), ++rows) {
    // Each row must have a range that contains the index, and the upper ends may not fall from one
    // row to the next.
    EXPECT_LE(q.Int("IDX"), 602205);
    EXPECT_GE(q.Int("IDXMAX"), 602205);
    EXPECT_GE(q.Int("IDXMAX"), last_max);
    last_max = q.Int("IDXMAX");
  }
  EXPECT_EQ(rows, 6);  // three streets, ВЕРБОВСКИЙ, МУРОМ, the region
  // The loop above has used up the rows, so the lookup runs again to look at the first one. Its
  // range ends at the index itself.
  ASSERT_TRUE(C().FindCladrByIndex(602205));
  EXPECT_EQ(q.Int("IDXMAX"), 602205);
  EXPECT_FALSE(C().FindCladrByIndex(999999));
}

// The lookup starts its walk at the narrowest range it knows from the index segments; the
// rows it gives must be those of the plain range query, in the same order.
TEST_F(Lookups, PostalIndexRowsAreThoseOfThePlainRangeQuery) {
  // A query object of its own on the same connection keeps the reference rows apart from those on
  // qCLADR.
  fb::Query plain(C().Connection());
  // Writes out nine columns of each row and does not sort, so a difference in order fails as well
  // as a difference in content.
  auto rows = [](fb::Query& q) {
    std::string r;
    for (; !q.Eof(); q.Next())
      for (int k = 1; k <= 9; ++k) r += std::to_string(q.Int(k)) + (k == 9 ? ";" : ",");
    return r;
  };
  int found = 0;
  // The step of 7 gives 338 indexes, from 599990 to 602349, which keeps the test short while it
  // crosses many range borders.
  for (int32_t index = 599990; index <= 602350; index += 7) {
    plain.SetSQL("select * from CLADR2 WHERE ?IDX between IDX and IDXMAX order By IDXMAX");
    plain.SetParam("IDX", index);
    plain.Execute();
    std::string want = rows(plain);
    bool ok = C().FindCladrByIndex(index);
    EXPECT_EQ(ok, !want.empty()) << index;
    EXPECT_EQ(rows(C().qCLADR()), want) << index;
    found += ok;
  }
  // Two empty results also compare equal, so this makes sure that most of the indexes really found
  // rows.
  EXPECT_GT(found, 300);
}

TEST_F(Lookups, PostalIndexZeroOrOutsideEveryRegionFindsNothing) {
  // Objects without an index carry the range 0..0; "000000" must not name one of them.
  EXPECT_FALSE(C().FindCladrByIndex(0));
  // A lookup that finds nothing must also show no row, or a caller could read one left by an
  // earlier search.
  EXPECT_TRUE(C().qCLADR().Eof());
  EXPECT_FALSE(C().FindCladrByIndex(-5));
  EXPECT_FALSE(C().FindCladrByIndex(100001));  // below every region of the sample
  // Inside the region's range but served by no smaller object: the region itself.
  ASSERT_TRUE(C().FindCladrByIndex(601000));
  EXPECT_EQ(C().qCLADR().Int("CODREG"), 33);
  EXPECT_EQ(C().qCLADR().Int("CODDISTR"), 0);
  EXPECT_EQ(C().qCLADR().Int("CODTOWN"), 0);
}

// Every context case: the rows a lookup finds within the context.
TEST_F(Lookups, ContextFiltersCompareEveryCodeDownToTheDeepestSetOne) {
  // The columns are the lookup, what it searches for, the context codes and the expected rows.
  for (const Case& c : LoadCases("classifier/lookups_context.txt")) {
    SCOPED_TRACE(c.where());
    TKladrCodes ctx = Codes(c[2]);
    std::string got;
    if (c[0] == "FindObjectByName") {
      if (C().FindObjectByName(ctx, c[1])) got = RowCodes(C().qNAME(), 4);
    } else if (c[0] == "FindObjectBySound") {
      if (C().FindObjectBySound(ctx, c[1])) got = RowCodes(C().qNAME(), 4);
    } else if (c[0] == "FindObjectLike") {
      // The case writes the prefix and the contained text as "prefix/text". The slash must be
      // there even when the second part is empty, otherwise the whole text would serve as both
      // parts.
      auto slash = c[1].find('/');
      if (C().FindObjectLike(ctx, c[1].substr(0, slash), c[1].substr(slash + 1)))
        got = RowCodes(C().qNAME(), 4);
    } else if (c[0] == "FindCladrInContext") {
      // The type is the last word, and a name may contain blanks itself, so the split is at the
      // last blank: "ЗЕЛЕНАЯ РОЩА УЛ" gives "ЗЕЛЕНАЯ РОЩА" and "УЛ".
      auto blank = c[1].rfind(' ');
      int32_t idn = Idn(c[1].substr(0, blank)), ids = Ids(c[1].substr(blank + 1));
      if (C().FindCladrInContext(ctx, idn, ids)) got = RowCodes(C().qCLADR(), 3);
    } else {
      FAIL() << "unknown lookup " << c[0];
    }
    // "#12" expects only the number of rows, for results too long to list. Rows are joined by
    // single blanks, so 11 blanks mean 12 rows, and an empty text means none.
    if (c[3].rfind("#", 0) == 0) {
      int n = got.empty() ? 0 : int(std::count(got.begin(), got.end(), ' ')) + 1;
      EXPECT_EQ(n, std::stoi(c[3].substr(1)));
    } else {
      // An empty expected column means that the lookup must find nothing, because got is filled
      // only on success.
      EXPECT_EQ(got, c[3]);
    }
  }
}

TEST_F(Lookups, TypeInContextIsTheTypeOfTheFirstRow) {
  const int32_t town = Ids("Г"), district = Ids("Р-Н");
  const int32_t murom = Idn("МУРОМ"), gus = Idn("ГУСЬ-ХРУСТАЛЬНЫЙ");
  EXPECT_EQ(C().FindTypeInContext(Codes("33 0 0 0 0"), murom), town);
  // The same name belongs to a district and to a town, and the context alone decides which type is
  // returned.
  EXPECT_EQ(C().FindTypeInContext(Codes("33 4 0 0 0"), gus), district);
  EXPECT_EQ(C().FindTypeInContext(Codes("33 0 2 0 0"), gus), town);
  EXPECT_EQ(CodesText(C().qCLADR(), 3), "33.0.2.0.0");  // left on that row
  // No row in the context is reported as -1, not as the type found elsewhere.
  EXPECT_EQ(C().FindTypeInContext(Codes("37 0 0 0 0"), murom), -1);
}

TEST_F(Lookups, BestTypeIsTheTypeOfTheMostLocalRow) {
  const int32_t town = Ids("Г"), district = Ids("Р-Н"), gus = Idn("ГУСЬ-ХРУСТАЛЬНЫЙ");
  TParsedAddress a;
  // The score is the town code times 1000 plus the punkt code: 33.0.2.0.0 gives 2000 and
  // 33.4.0.0.0 gives 0. An address without codes adds no filter.
  EXPECT_EQ(C().FindBestTypeForName(a, gus), town);  // town (2000) over district (0)
  a.Codes = Codes("33 0 0 0 0");
  EXPECT_EQ(C().FindBestTypeForName(a, gus), town);
  EXPECT_TRUE(C().qCLADR().Eof());  // walked to the end
  a.Codes = Codes("33 4 0 0 0");  // within the district only the district itself
  // The district row scores 0 and is still chosen, so a score of 0 must count as a find and not as
  // "nothing yet".
  EXPECT_EQ(C().FindBestTypeForName(a, gus), district);
  a.Codes = Codes("33 0 5 0 0");  // СОВЕТСКАЯ: УЛ and ПЛ in МУРОМ (5000), УЛ in ВЕРБОВСКИЙ (5001)
  EXPECT_EQ(C().FindBestTypeForName(a, Idn("СОВЕТСКАЯ")), Ids("УЛ"));
  a.Codes = Codes("44 0 0 0 0");
  EXPECT_EQ(C().FindBestTypeForName(a, gus), -1);
}

// --- B. Names and words.

TEST_F(Lookups, NameByIdClosesItsQuery) {
  EXPECT_EQ(C().GetName(Idn("МУРОМ")), "МУРОМ");
  EXPECT_FALSE(C().qNAME().Active());
  // An unknown identifier gives an empty name, and the query is closed on this path too.
  EXPECT_EQ(C().GetName(-3), "");
  EXPECT_FALSE(C().qNAME().Active());
}

TEST_F(Lookups, NamesAreLookedUpByTheirFirst40Characters) {
  const std::string name40 = "ХАНТЫ-МАНСИЙСКИЙ АВТОНОМНЫЙ ОКРУГ - ЮГРА";
  // The texts are in CP1251, one byte for each character, so size() counts characters. In UTF-8
  // the Cyrillic letters would take two bytes each and this check would stop the test.
  ASSERT_EQ(name40.size(), 40u);
  const std::string name50 = name40 + " АО 86 ЮГР";
  ASSERT_EQ(name50.size(), 50u);
  // The ten characters after the fortieth are cut off before the comparison, so the longer text
  // finds the stored name.
  ASSERT_TRUE(C().FindName(name50));
  const int32_t idn = C().qNAME().Int(2);
  EXPECT_EQ(C().qNAME().Str(1), name40);
  EXPECT_FALSE(C().FindName(name40.substr(0, 39)));  // exact names only
  // The two object lookups have to cut the text in the same way, or a long name would be found by
  // one lookup and missed by another.
  ASSERT_TRUE(C().FindObjectByName(Codes("86 0 0 0 0"), name50));
  EXPECT_EQ(C().qNAME().Int(2), idn);
  ASSERT_TRUE(C().FindObjectBySound(Codes("86 0 0 0 0"), name50));
  EXPECT_EQ(C().qNAME().Int(2), idn);
  EXPECT_FALSE(C().FindName(""));
}

TEST_F(Lookups, ObjectsBySoundStartWithTheSameLetter) {
  ASSERT_TRUE(C().FindObjectBySound(Codes("33 0 0 0 0"), "МУРАМ"));
  EXPECT_EQ(C().qNAME().Str(1), "МУРОМ");
  // An equal sound key is not enough, the first letter has to match as well.
  EXPECT_FALSE(C().FindObjectBySound(Codes("33 0 0 0 0"), "НУРОМ"));  // same consonants
  EXPECT_FALSE(C().FindObjectBySound(Codes("37 0 0 0 0"), "МУРАМ"));
  // Counting starts only here, after the lookups that do run statements. An empty text must be
  // answered without one.
  ExecCount count(C().Connection());
  EXPECT_FALSE(C().FindObjectBySound(Codes("33 0 0 0 0"), ""));
  EXPECT_EQ(count.n, 0);
}

TEST_F(Lookups, NamesBySound) {
  ASSERT_TRUE(C().FindNameBySound("ВЛАДИМЕР"));
  std::vector<std::string> names;
  for (fb::Query& q = C().qNAME(); !q.Eof(); q.Next()) names.push_back(q.Str(1));
  EXPECT_NE(std::find(names.begin(), names.end(), "ВЛАДИМИР"), names.end());
  // One byte is one letter in CP1251, so n[0] is the whole first letter.
  for (auto& n : names) EXPECT_EQ(n[0], 'В') << n;
  EXPECT_FALSE(C().FindNameBySound("ЩЩЩЩЩ"));
  ExecCount count(C().Connection());
  EXPECT_FALSE(C().FindNameBySound(""));
  EXPECT_EQ(count.n, 0);
}

TEST_F(Lookups, NamesByPrefixAndContainedText) {
  // Both conditions must hold: ВЛАДИМИР has the prefix too, but no С after ИМИР, so it is left
  // out.
  ASSERT_TRUE(C().FindNameLike("ВЛАД", "ИМИРС"));
  EXPECT_EQ(C().qNAME().Str(1), "ВЛАДИМИРСКАЯ");
  EXPECT_EQ(C().qNAME().Int(2), Idn("ВЛАДИМИРСКАЯ"));
  ASSERT_TRUE(C().FindNameLike("ГАВРИЛОВ", ""));  // a prefix alone
  int n = 0;
  for (fb::Query& q = C().qNAME(); !q.Eof(); q.Next()) ++n;
  EXPECT_EQ(n, 2);  // ГАВРИЛОВ-ЯМ, ГАВРИЛОВ-ЯМСКИЙ
  EXPECT_FALSE(C().FindNameLike("ВЛАД", "ЯЯЯ"));
}

TEST_F(Lookups, AQuoteInAPrefixIsOnlyText) {
  // Written into the SQL, these would close the literal and match every name.
  const std::string quote = "' OR N.NAME STARTING WITH '";
  // A bound value is compared as a whole, and no name starts with this text.
  EXPECT_FALSE(C().FindNameLike(quote, ""));
  EXPECT_FALSE(C().FindObjectLike(Codes("33 0 0 0 0"), quote, ""));
  EXPECT_FALSE(C().FindObjectBySound(Codes("0 0 0 0 0"), "'"));
  // With the quote inside the statement text, the SQL could fail to parse and throw, so these
  // lines check for an exception as well as for an empty result.
  EXPECT_NO_THROW(EXPECT_FALSE(C().FindNameBySound("'' OR ''=''")));
  EXPECT_NO_THROW(EXPECT_FALSE(C().FindRegionByPrefix("'OR'")));
  EXPECT_NO_THROW(EXPECT_FALSE(C().FindDistrictByPrefix(33, "' OR 'A'='A")));
  EXPECT_NO_THROW(EXPECT_FALSE(C().FindRegionByPrefix("ВЛ'А")));
  // The word list goes no further than the parser.
  TParsedAddress a;
  ExecCount count(C().Connection());
  // The list has a variable length and decides how many placeholders the statement gets. A text
  // that is not a plain list of numbers is refused with -1 before any statement runs.
  EXPECT_EQ(C().FindObjectByWords(a, 28, "29) OR (1=1"), -1);
  EXPECT_EQ(C().FindObjectByWords(a, 28, "29,'30'"), -1);
  EXPECT_EQ(count.n, 0);
}

TEST_F(Lookups, RegionAndDistrictPrefixes) {
  ASSERT_TRUE(C().FindRegionByPrefix("ВЛАДИМ"));
  EXPECT_EQ(C().qNAME().Str(1), "ВЛАДИМИРСКАЯ");
  EXPECT_EQ(C().qNAME().Int("IDS"), C().FRegionSocrId);
  ASSERT_TRUE(C().FindRegionByPrefix("ВЛАДЫКА"));  // only the first four letters count
  EXPECT_EQ(C().qNAME().Str(1), "ВЛАДИМИРСКАЯ");
  // The text is long enough to be searched, so the refusal comes from the type of the object and
  // not from the length.
  EXPECT_FALSE(C().FindRegionByPrefix("МУРО"));  // a town, not a region
  ASSERT_TRUE(C().FindDistrictByPrefix(33, "МУРОМСК"));
  EXPECT_EQ(C().qNAME().Str(1), "МУРОМСКИЙ");
  EXPECT_EQ(C().qNAME().Int("CODDISTR"), 10);
  ASSERT_TRUE(C().FindDistrictByPrefix(33, "МУРОМ"));  // five characters suffice
  EXPECT_FALSE(C().FindDistrictByPrefix(37, "МУРОМСК"));
  ASSERT_TRUE(C().FindRegionByName(Idn("ВЛАДИМИРСКАЯ")));
  EXPECT_EQ(C().qNAME().Int("CODREG"), 33);
  EXPECT_FALSE(C().FindRegionByName(Idn("ВЛАДИМИР")));  // a town

  // A region needs four letters and a district five. Shorter texts are turned down without a
  // statement, and qNAME must not stay open with the rows of an earlier lookup.
  ExecCount count(C().Connection());
  EXPECT_FALSE(C().FindRegionByPrefix("ВЛА"));
  EXPECT_FALSE(C().FindRegionByPrefix(""));
  EXPECT_FALSE(C().FindDistrictByPrefix(33, "МУРО"));
  EXPECT_EQ(count.n, 0);
  EXPECT_FALSE(C().qNAME().Active());
}

TEST_F(Lookups, ObjectsThroughTheWordIndex) {
  int32_t green = C().FindWord("ЗЕЛЕНАЯ"), grove = C().FindWord("РОЩА");
  int32_t murom = C().FindWord("МУРОМ");
  ASSERT_GT(green, 24);
  ASSERT_GT(grove, 24);
  ASSERT_GT(murom, 24);
  const int32_t green_grove = Idn("ЗЕЛЕНАЯ РОЩА");
  EXPECT_EQ(C().FindObjectByWord(Codes("33 0 3 0 0"), grove), green_grove);  // in КОВРОВ
  EXPECT_EQ(C().FindObjectByWord(Codes("33 0 5 0 0"), grove), -1);
  EXPECT_EQ(C().FindObjectByWordName(Codes("33 0 0 0 0"), murom), Idn("МУРОМ"));
  // The object found stays on qNAME, where its codes start at column 2.
  EXPECT_EQ(CodesText(C().qNAME(), 2), "33.0.5.0.0");
  EXPECT_EQ(C().FindObjectByWordName(Codes("37 0 0 0 0"), murom), -1);

  TParsedAddress a;
  a.Codes = Codes("33 0 3 0 0");
  EXPECT_EQ(C().FindObjectByWords(a, green, std::to_string(grove)), green_grove);
  // Negative numbers and a blank after the comma are accepted. The listed words are alternatives:
  // -1 names no word, and the second identifier alone is enough for a match.
  EXPECT_EQ(C().FindObjectByWords(a, green, "-1, " + std::to_string(grove)), green_grove);
  // Both words exist, but no object in this context has the two together.
  EXPECT_EQ(C().FindObjectByWords(a, green, std::to_string(murom)), -1);
  ExecCount count(C().Connection());
  // An empty list would leave no placeholder to put into the statement, so the answer is -1 at
  // once.
  EXPECT_EQ(C().FindObjectByWords(a, green, ""), -1);
  EXPECT_EQ(count.n, 0);
}

// --- C. Types, words and OKATO codes.

TEST_F(Lookups, TypesAndAbbreviations) {
  EXPECT_EQ(C().GetSocr(C().FDistrictSocrId), "Р-Н");
  EXPECT_FALSE(C().qSOCR().Active());
  EXPECT_EQ(C().GetSocr(-1), "");
  ASSERT_TRUE(C().FindSocr("Г"));
  // The identifier is copied out, because the next lookup uses the same qSOCR.
  int32_t town = C().qSOCR().Int(2);
  ASSERT_TRUE(C().FindSocrById(town));
  EXPECT_EQ(C().qSOCR().Str(1), "Г");
  EXPECT_FALSE(C().FindSocrById(-1));
  ASSERT_TRUE(C().FindAbbr("УЛИЦА"));
  ASSERT_TRUE(C().FindSocr("УЛ"));
  // The abbreviation and the type sit on different query objects, so both rows can be read side by
  // side.
  EXPECT_EQ(C().qABBR().Int(2), C().qSOCR().Int(2));
  EXPECT_FALSE(C().FindAbbr("УЛИЦАУЛИЦА"));
}

TEST_F(Lookups, OverLongTypesAndWordsNeverReachTheDatabase) {
  ExecCount count(C().Connection());
  // A type may have 10 characters, an abbreviation 15 and a word 28. Each text here is one
  // character over its limit, apart from the empty one, which is refused as well.
  EXPECT_FALSE(C().FindSocr("ПРОСПЕКТОВЫ"));  // 11
  EXPECT_FALSE(C().FindAbbr(""));
  EXPECT_FALSE(C().FindAbbr("ПРОСПЕКТПРОСПЕКТ"));  // 16
  EXPECT_EQ(C().FindWord(std::string(29, 'А')), -1);
  std::string key30;
  for (int n = 0; n < 15; ++n) key30 += "БВ";  // every letter adds to the key
  EXPECT_EQ(C().FindWordBySound(key30), -1);
  EXPECT_EQ(count.n, 0);
  // The limit is on the key: a long word with a short key is looked up.
  C().FindWordBySound("Б" + std::string(29, 'П'));  // key "Б"
  EXPECT_EQ(count.n, 1);
  // The count starts again so that the next check covers only the three lookups at their limits.
  count.n = 0;
  // At the limits the query runs.
  EXPECT_FALSE(C().FindSocr("ПРОСПЕКТОВ"));
  EXPECT_FALSE(C().FindAbbr("ПРОСПЕКТПРОСПЕК"));
  EXPECT_EQ(C().FindWord(std::string(28, 'А')), -1);
  EXPECT_EQ(count.n, 3);
  EXPECT_FALSE(C().qSOCR().Active());
}

TEST_F(Lookups, WordsExactAndBySound) {
  int32_t murom = C().FindWord("МУРОМ");
  ASSERT_GT(murom, 0);
  EXPECT_FALSE(C().qSOCR().Active());
  EXPECT_EQ(C().FindWord("МУРАМ"), -1);
  // The misspelt word fails the exact lookup above but has the same sound key, so it leads to the
  // identifier of the right word.
  EXPECT_EQ(C().FindWordBySound("МУРАМ"), murom);
  EXPECT_FALSE(C().qSOCR().Active());
  EXPECT_EQ(C().FindWordBySound("ЩЩЩ"), -1);
}

TEST_F(Lookups, OkatoCodeWithTheFallBackToTheObjectOfAStreet) {
  for (const Case& c : LoadCases("classifier/lookups_catd.txt")) {
    EXPECT_EQ(C().GetCatd(Codes(c[0])), c[1]) << c.where();
    // The code is returned as text, so qABBR must be closed after every case, whichever way the
    // code was found.
    EXPECT_FALSE(C().qABBR().Active()) << c.where();
  }
}

// --- D. Stored procedures.

TEST_F(Lookups, AddressTextPassesNormalisedHouseParts) {
  TParsedAddress a;
  a.Codes = Codes("33 0 5 0 23");  // СОВЕТСКАЯ УЛ in МУРОМ
  a.House = "5";
  a.Corpus = "2";
  std::string text = C().GetAddressText(a);
  // The fields are index, region, district, town, punkt, street, house, corpus and flat. A corpus
  // that is only a number moves to the flat, so "2" comes last, while "СТР 2" below stays in its
  // place.
  EXPECT_EQ(text, "602254,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,СОВЕТСКАЯ УЛ,5,,2");
  EXPECT_EQ(a.Corpus, "2");  // the caller's address is untouched
  a.Corpus = "СТР 2";
  EXPECT_EQ(C().GetAddressText(a), "602254,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,СОВЕТСКАЯ УЛ,5,СТР 2,");
  a.House.clear();
  a.Corpus.clear();
  a.Flat = "7";
  a.Index = 602205;
  // Without a house the flat takes its place, so 7 stands in the house field. The index given in
  // the address replaces the 602254 of the street.
  EXPECT_EQ(C().GetAddressText(a), "602205,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,СОВЕТСКАЯ УЛ,7,,");
  // Texts typed by the operator are values, never SQL.
  a.House = "1'); --";
  EXPECT_EQ(C().GetAddressText(a), "602205,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,СОВЕТСКАЯ УЛ,1'); --,,7");
  EXPECT_TRUE(C().qTMP().Active());  // left open
  a.Codes = Codes("0 0 0 0 0");
  // Without any codes there is no object to describe, and the text is empty although a house is
  // still set.
  EXPECT_EQ(C().GetAddressText(a), "");
  C().qTMP().Close();
}

TEST_F(Lookups, ObjectText) {
  // Only the deepest object is named, with its type: the street code turns "МУРОМ Г" into
  // "СОВЕТСКАЯ УЛ", without the town.
  EXPECT_EQ(C().GetObjectText(Codes("33 0 5 0 0")), "МУРОМ Г");
  EXPECT_EQ(C().GetObjectText(Codes("33 0 5 0 23")), "СОВЕТСКАЯ УЛ");
  EXPECT_EQ(C().GetObjectText(Codes("99 0 0 0 0")), "");
  C().qTMP().Close();
}

}  // namespace
}  // namespace norvik::test
