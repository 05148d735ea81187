// Lookups on a scratch classifier made for the cases the sample data cannot show: the
// best-type scoring with ties in a known row order, and database faults.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "classifier/classifier.h"
#include "classifier/import/schema_script.h"

namespace norvik::test {
namespace {

// Builds a throwaway Firebird database with three names and eight object rows, then checks the
// classifier's lookups against it. The suite setup runs the before-load statements, inserts and
// commits the rows, runs the after-load statements and only then opens one Classifier, which the
// fixture's tests share through static members. Two tests close its connection to see which
// lookups return false and which throw, and SetUp opens it again before the next test. The last
// test needs no database: it uses a Classifier that was never opened.
class ScratchLookups : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
    // The process id keeps test processes running at the same time off each other's file.
    path_ = (std::filesystem::temp_directory_path() /
             ("norvik-lookups-" + std::to_string(getpid()) + ".fdb"))
                .string();
    std::filesystem::remove(path_);
    params_.database = path_;
    params_.user = "SYSDBA";
    params_.forced_writes = false;
    {
      fb::Connection conn;
      conn.CreateDatabase(params_);
      for (auto& st : classifier::Schema().before_load) conn.ExecuteImmediate(st);
      {
        // This block ends before the after-load statements run, so those see committed rows.
        fb::Transaction tra(conn, fb::Transaction::Kind::kWrite);
        fb::Query ins(conn, &tra);
        ins.SetSQL("insert into CLNAME (NAME, IDN) values (?NAME, ?IDN)");
        const char* names[] = {"ТИХАЯ", "ЛЕСНАЯ", "ПОЛЕВАЯ"};
        for (int i = 0; i < 3; ++i) {
          ins.SetParam("NAME", names[i]);
          ins.SetParam("IDN", i + 1);
          ins.Execute();
        }
        // Rows in this order; IDS 22 ПЛ, 19 УЛ, 11 П, 3 Г.
        const int rows[][7] = {
            {1, 22, 10, 1, 5, 0, 1},  // ТИХАЯ: two rows of 5000
            {1, 19, 10, 1, 5, 0, 2},
            {2, 19, 10, 1, 5, 0, 3},  // ЛЕСНАЯ: two rows of 5000, the
                                      // lower IDS first
            {2, 22, 10, 1, 5, 0, 4},
            {3, 19, 10, 1, 5, 0, 5},  // ПОЛЕВАЯ: 5000, 5000, 5001, and
                                      // 7000 in district 2
            {3, 22, 10, 1, 5, 0, 6},
            {3, 11, 10, 1, 5, 1, 1},
            {3, 3, 10, 2, 7, 0, 0},
        };
        // The seven numbers of a row fill IDN to CODSTREET in this order; the other columns are
        // zero in the text itself.
        ins.SetSQL(
            "insert into CLADR2 (IDN, IDS, CODREG, CODDISTR, CODTOWN, CODPUNKT, CODSTREET, IDX, "
            "IDXMAX, STATUS, LVL, INDX) values (?IDN, ?IDS, ?R, ?D, ?T, ?P, ?S, 0, 0, 0, 0, 0)");
        for (auto& r : rows) {
          ins.SetParam("IDN", r[0]);
          ins.SetParam("IDS", r[1]);
          ins.SetParam("R", r[2]);
          ins.SetParam("D", r[3]);
          ins.SetParam("T", r[4]);
          ins.SetParam("P", r[5]);
          ins.SetParam("S", r[6]);
          ins.Execute();
        }
        tra.Commit();
      }
      for (auto& st : classifier::Schema().after_load) conn.ExecuteImmediate(st);
    }
    cls_ = std::make_unique<Classifier>();
    cls_->Open(params_);
  }
  static void TearDownTestSuite() {
    // The classifier goes first, so the file is not deleted while it is still held open.
    cls_.reset();
    std::filesystem::remove(path_);
  }
  void SetUp() override {
    if (!cls_->IsConnected()) cls_->Open(params_);
  }
  static inline std::string path_;
  static inline fb::ConnectParams params_;
  static inline std::unique_ptr<Classifier> cls_;
};

TParsedAddress Address(int r, int d, int t) {
  TParsedAddress a;
  a.Codes.CODREG = r;
  a.Codes.CODDISTR = d;
  a.Codes.CODTOWN = t;
  return a;
}

// IDN 1 has IDS 22 before 19 and IDN 2 has 19 before 22, all at 5000. The answers 22 and 19 show
// that the row read first wins, not the lower or higher IDS.
TEST_F(ScratchLookups, BestTypeKeepsTheFirstOfEqualScores) {
  EXPECT_EQ(cls_->FindBestTypeForName(Address(10, 1, 5), 1), 22);
  EXPECT_EQ(cls_->FindBestTypeForName(Address(10, 1, 5), 2), 19);
}

TEST_F(ScratchLookups, BestTypeTakesAStrictlyHigherScore) {
  EXPECT_EQ(cls_->FindBestTypeForName(Address(10, 1, 5), 3), 11);  // 5001 over 5000
  EXPECT_EQ(cls_->FindBestTypeForName(Address(10, 0, 0), 3), 3);  // the region: 7000 counts
  // District 2 holds only the row with IDS 3. District 3 and region 11 hold none for this name,
  // which gives -1, while all-zero codes leave the search unrestricted.
  EXPECT_EQ(cls_->FindBestTypeForName(Address(10, 2, 0), 3), 3);
  EXPECT_EQ(cls_->FindBestTypeForName(Address(10, 3, 0), 3), -1);
  EXPECT_EQ(cls_->FindBestTypeForName(Address(11, 0, 0), 3), -1);
  EXPECT_EQ(cls_->FindBestTypeForName(Address(0, 0, 0), 3), 3);
}

TEST_F(ScratchLookups, NameLookupsReportAFaultAsNotFound) {
  // Proves that the lookup succeeds while connected, so the false results below come from the lost
  // connection.
  ASSERT_TRUE(cls_->FindName("ТИХАЯ"));
  // The attachment goes away under the lookups.
  cls_->Connection().Close();
  TKladrCodes ctx;
  ctx.CODREG = 10;
  EXPECT_FALSE(cls_->FindName("ТИХАЯ"));
  // A failed lookup must also leave the query object inactive.
  EXPECT_FALSE(cls_->qNAME().Active());
  EXPECT_FALSE(cls_->FindObjectByName(ctx, "ТИХАЯ"));
  EXPECT_FALSE(cls_->FindObjectBySound(ctx, "ТИХАЯ"));
  EXPECT_FALSE(cls_->FindNameLike("Т", "ИХ"));
  EXPECT_FALSE(cls_->FindObjectLike(ctx, "Т", "ИХ"));
  EXPECT_FALSE(cls_->qNAME().Active());
}

TEST_F(ScratchLookups, OtherLookupsLetAFaultThrough) {
  cls_->Connection().Close();
  TKladrCodes ctx;
  TParsedAddress a;
  EXPECT_THROW(cls_->FindCladrByName(1), fb::Error);
  EXPECT_THROW(cls_->FindBestTypeForName(a, 1), fb::Error);
  EXPECT_THROW(cls_->GetName(1), fb::Error);
  EXPECT_THROW(cls_->FindNameBySound("ТИХАЯ"), fb::Error);
  EXPECT_THROW(cls_->FindRegionByPrefix("ТИХАЯ"), fb::Error);
  EXPECT_THROW(cls_->FindObjectByWord(ctx, 30), fb::Error);
  EXPECT_THROW(cls_->FindObjectByWords(a, 30, "31"), fb::Error);
  EXPECT_THROW(cls_->FindSocr("УЛ"), fb::Error);
  EXPECT_THROW(cls_->FindWord("ТИХАЯ"), fb::Error);
  EXPECT_THROW(cls_->FindAbbr("УЛ"), fb::Error);
  EXPECT_THROW(cls_->GetCatd(ctx), fb::Error);
  EXPECT_THROW(cls_->GetAddressText(a), fb::Error);
  EXPECT_THROW(cls_->GetObjectText(ctx), fb::Error);
  // Refusals need no database and stay refusals.
  EXPECT_FALSE(cls_->FindRegionByPrefix("ТИХ"));
  // УЛ threw above; this longer text is turned down before the database is asked.
  EXPECT_FALSE(cls_->FindSocr("ПРОСПЕКТОВЫ"));
}

TEST_F(ScratchLookups, AnOverLongPatternIsNotFound) {
  EXPECT_FALSE(cls_->FindNameLike("Т", std::string(45, 'И')));
  EXPECT_FALSE(cls_->FindObjectLike(TKladrCodes{}, std::string(45, 'Т'), ""));
  ASSERT_TRUE(cls_->FindNameLike("Т", "ИХ"));  // and the query object still works
  // Column 2 is IDN, and ТИХАЯ was loaded first, with IDN 1.
  EXPECT_EQ(cls_->qNAME().Int(2), 1);
}

TEST(ClassifierClosed, QueryObjectsAndLookupsNeedAConnection) {
  Classifier c;
  EXPECT_FALSE(c.IsConnected());
  EXPECT_THROW(c.qCLADR(), fb::Error);
  EXPECT_THROW(c.qTMP(), fb::Error);
  EXPECT_THROW(c.FindCladrByName(1), fb::Error);
  EXPECT_THROW(c.ReadTypeIds(), fb::Error);
  EXPECT_FALSE(c.FindName("ТИХАЯ"));
  EXPECT_NO_THROW(c.CloseQueries());
  EXPECT_NO_THROW(c.Close());
  // These values stand in a Classifier that has read no type ids; the failed ReadTypeIds above
  // leaves them as they are.
  EXPECT_EQ(c.FRegionSocrId, 148);
  EXPECT_EQ(c.FDistrictSocrId, 232);
}

}  // namespace
}  // namespace norvik::test
