// The correction engines on the sample classifier: tables of cases per behaviour, and the
// behaviours a table cannot show (the log switched off, the context's postal index, a
// lookup that fails in the middle of a run).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "classifier/fb/connection.h"
#include "classifier/fb/query.h"
#include "correct/correct.h"
#include "correct/index_sql.h"
#include "test_correct_util.h"
#include "text/text_routines.h"

namespace norvik::test {
namespace {

TEST_F(CorrectTest, HouseTail) { RunFile("correct/correct_house_tail.txt"); }
TEST_F(CorrectTest, CountryAndPostalIndex) { RunFile("correct/correct_country_index.txt"); }
TEST_F(CorrectTest, TypeWords) { RunFile("correct/correct_type_words.txt"); }
TEST_F(CorrectTest, NameSearch) { RunFile("correct/correct_name_search.txt"); }
TEST_F(CorrectTest, SegmentLoop) { RunFile("correct/correct_segments.txt"); }
TEST_F(CorrectTest, ContextEngine) { RunFile("correct/correct_context.txt"); }

// The joined word list is the context engine's one line that does not depend on the log
// switch: a batch run (log off) still gets it, and only it.
TEST_F(CorrectTest, ContextEngineLogsTheWordListWithLoggingOff) {
  S().Log().FLogEnabled = false;
  TParsedAddress context;
  std::string r = CorrectAddressInContext(S(), context, "МУРОМ ЖЖ МЕЧНИКОВА ДОМ 5");
  S().Log().FLogEnabled = true;
  EXPECT_EQ(U(r), U("МУРОМ Г,ЖЖ,МЕЧНИКОВА УЛ,Д 5"));
  ASSERT_EQ(S().Log().FLog.size(), 1u);
  EXPECT_EQ(U(S().Log().FLog[0]), U("МУРОМ ЖЖ МЕЧНИКОВА,Д 5"));
  EXPECT_GT(S().Log().FErrorCount, 0);
  // The free engine keeps nothing with the log off.
  S().Log().FLogEnabled = false;
  CorrectAddress(S(), "МУРОМ ЖЖ МЕЧНИКОВА ДОМ 5");
  S().Log().FLogEnabled = true;
  EXPECT_TRUE(S().Log().FLog.empty());
  EXPECT_GT(S().Log().FErrorCount, 0);
}

// When the index's region differs from the region found, the context's Index takes the
// postal index of the region (or district) found, and so does the index item.
TEST_F(CorrectTest, ContextIndexTakesTheIndexOfTheRegionFound) {
  TParsedAddress context;
  std::string r = CorrectAddressInContext(S(), context, "153000 МУРОМ МЕЧНИКОВА");
  EXPECT_EQ(U(r), U("600000,МУРОМ Г,МЕЧНИКОВА УЛ"));
  EXPECT_EQ(context.Index, 600000);
  EXPECT_EQ(S().FAddress.Index, 0);  // copied before the index step
  TParsedAddress district;
  r = CorrectAddressInContext(S(), district, "153000 ЛАКИНСК ВОКЗАЛЬНЫЙ");
  EXPECT_EQ(U(r), U("601201,ЛАКИНСК Г,ВОКЗАЛЬНЫЙ ПЕР"));
  EXPECT_EQ(district.Index, 601201);
}

// The reconciliation's queries take their values as parameters; each is run here on its
// own, also the one the sample data never reaches through a run (an index row with no
// region code).
TEST_F(CorrectTest, IndexQueriesBindTheirValues) {
  fb::Query& q = C().qTMP();
  q.SetSQL(correct::sql::kRegionOfIndex);
  q.SetParam("IDX", int32_t{601240});
  q.Execute();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.Int(1), 33);
  q.SetSQL(correct::sql::kRegionOfIndex);
  q.SetParam("IDX", int32_t{999999});
  q.Execute();
  EXPECT_TRUE(q.Eof());

  q.SetSQL(correct::sql::kDistrictText);
  q.SetParam("CODREG", int32_t{33});
  q.SetParam("CODDISTR", int32_t{13});
  q.Execute();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(U(q.Str(1)), U("СОБИНСКИЙ Р-Н"));
  q.SetSQL(correct::sql::kTownText);
  q.SetParam("CODREG", int32_t{33});
  q.SetParam("CODTOWN", int32_t{5});
  q.Execute();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(U(q.Str(1)), U("МУРОМ Г"));
  q.SetSQL(correct::sql::kRegionText);
  q.SetParam("CODREG", int32_t{33});
  q.Execute();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(U(q.Str(1)), U("ВЛАДИМИРСКАЯ ОБЛ"));

  q.SetSQL(correct::sql::kDistrictIndex);
  q.SetParam("CODREG", int32_t{33});
  q.SetParam("CODDISTR", int32_t{13});
  q.Execute();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.Int(1), 601201);
  q.Close();
}

// Only the first 255 characters of the input are read.
TEST_F(CorrectTest, ReadsTheFirst255Characters) {
  std::string text = "МУРОМ " + std::string(249, 'Щ') + " ЛЕНИНА";
  ASSERT_GT(text.size(), 255u);
  std::string r = CorrectAddress(S(), text);
  EXPECT_EQ(r.find("ЛЕНИНА"), std::string::npos) << U(r);
  EXPECT_EQ(U(r.substr(0, 8)), U("МУРОМ Г,"));
}

// Lower-case input is raised by the engine itself.
TEST_F(CorrectTest, UpperCasesItsInput) {
  EXPECT_EQ(U(CorrectAddress(S(), "г муром")), U("МУРОМ Г"));
  TParsedAddress context;
  EXPECT_EQ(U(CorrectAddressInContext(S(), context, "г муром")), U("МУРОМ Г"));
}

// A lookup that fails stops the run, but the words and codes reached so far are written
// and the fault reaches the caller. The session has its own connection whose read
// transaction is ended under it, so every lookup that does not swallow faults throws.
class CorrectFaultTest : public SampleDb {};

TEST_F(CorrectFaultTest, FaultStillWritesWordsAndCodes) {
  RecordingOperator op;
  Session broken(op, (std::filesystem::temp_directory_path() / "norvik-test-fault.ini").string());
  broken.settings.DBName = SampleDbPath();
  broken.preset = Credentials{"SYSDBA", ""};
  broken.ConnectDatabase();
  broken.Cls().Connection().ReadTransaction().Rollback();

  broken.FAddress.Codes = TKladrCodes{1, 2, 3, 4, 5};
  EXPECT_THROW(CorrectAddress(broken, "КОВРОВ ЛЕНИНА ДОМ 5 КВ 3"), std::exception);
  // The house tail was done before the first lookup; the codes are the run's (none yet).
  EXPECT_EQ(U(JoinAllWords(broken.FWords)), U("КОВРОВ ЛЕНИНА,Д 5,К 3"));
  TKladrCodes unset;
  unset.Fill(-1);
  EXPECT_EQ(broken.FAddress.Codes, unset);

  TParsedAddress context;
  context.Codes = TKladrCodes{33, 0, 0, 0, 0};
  broken.FAddress.Codes = TKladrCodes{1, 2, 3, 4, 5};
  EXPECT_THROW(CorrectAddressInContext(broken, context, "КОВРОВ ЛЕНИНА ДОМ 5 КВ 3"),
               std::exception);
  EXPECT_EQ(U(JoinAllWords(broken.FWords)), U("КОВРОВ ЛЕНИНА,Д 5,К 3"));
  EXPECT_EQ(broken.FAddress.Codes, (TKladrCodes{33, 0, 0, 0, 0}));
  EXPECT_EQ(context.Codes, (TKladrCodes{33, 0, 0, 0, 0}));
  ASSERT_FALSE(broken.Log().FLog.empty());
  EXPECT_EQ(U(broken.Log().FLog[0]), U("КОВРОВ ЛЕНИНА,Д 5,К 3"));
}

}  // namespace
}  // namespace norvik::test
