// Splitting addresses into fields: the part list and its roles, and the two table runs
// ("Разбивка" through the classifier, "Деление" without it) on small tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "batch/address_parts.h"
#include "batch/split_runs.h"
#include "case_file.h"
#include "dbf_fixture.h"
#include "sample_db.h"
#include "sample_table_test.h"
#include "test_check_util.h"
#include "text/text_bits.h"

namespace norvik::test {
namespace {

using batch::PartList;

TEST(SplitAtCommas, Cases) {
  for (const Case& c : LoadCases("batch/split_parts.txt")) {
    PartList p = batch::SplitAtCommas(c[0]);
    const int count = std::stoi(c[1]);
    EXPECT_EQ(p.Count(), count) << c.where();
    for (int k = 1; k <= count; ++k)
      EXPECT_EQ(p[k], c[std::size_t(k) + 1]) << c.where() << " part " << k;
    EXPECT_EQ(p[0], "") << c.where();
    EXPECT_EQ(p[count + 1], "") << c.where();
  }
}

TEST(SplitAtCommas, BeyondFortyEightPartsTheLastPieceEndsInPart48) {
  std::string text;
  for (int k = 1; k <= 60; ++k) text += (k > 1 ? "," : "") + std::to_string(k);
  PartList p = batch::SplitAtCommas(text);
  EXPECT_EQ(p.Count(), 48);
  EXPECT_EQ(p[47], "47");
  EXPECT_EQ(p[48], "60");
  // A text ending with a comma past the limit leaves part 48 empty.
  EXPECT_EQ(batch::SplitAtCommas(text + ",")[48], "");
}

TEST(JoinPartRange, JoinsWithCommasAndReadsMissingPartsAsEmpty) {
  PartList p = batch::SplitAtCommas(",A,B,,C");
  EXPECT_EQ(batch::JoinPartRange(p, 2, 5), "A,B,,C");
  EXPECT_EQ(batch::JoinPartRange(p, 3, 7), "B,,C,,");
  EXPECT_EQ(batch::JoinPartRange(p, 4, 2), "");  // from above to: part from alone
  EXPECT_EQ(batch::JoinPartRange(p, 9, 10), ",");  // beyond the count
  EXPECT_TRUE(HasDigit("ДОМ 5"));  // the digit test the roles use
  EXPECT_FALSE(HasDigit("ДОМ ПЯТЬ"));
}

TEST(AssignPartRoles, Cases) {
  for (const Case& c : LoadCases("batch/split_roles.txt")) {
    batch::PartRoles r = batch::AssignPartRoles(batch::SplitAtCommas(c[0]));
    const int got[] = {r.PosIndex,  r.PosRegion, r.PosDistrict, r.PosTown, r.PosPunkt,
                       r.PosStreet, r.PosHouse,  r.PosCorpus,   r.PosFlat, r.m};
    std::string want, have;
    for (int k = 0; k < 10; ++k) {
      want += c[std::size_t(k) + 1] + " ";
      have += std::to_string(got[k]) + " ";
    }
    EXPECT_EQ(have, want) << c.where();
  }
}

// A table with the default field roles of the page.
std::vector<dbf::FieldDef> SplitFields(bool with_district = true) {
  std::vector<dbf::FieldDef> f = {CharField("ADRFACT", 120), NumField("MARK", 1),
                                  CharField("IDXNEW", 6), CharField("FREGN", 40)};
  if (with_district) f.push_back(CharField("FDIST", 40));
  for (const char* name : {"FTOWN", "FPNKT"}) f.push_back(CharField(name, 40));
  f.push_back(CharField("FSTRT", 60));
  for (const char* name : {"FHOUS", "FCORP", "FFLAT"}) f.push_back(CharField(name, 15));
  f.push_back(CharField("FKLADR", 15));
  f.push_back(CharField("FOKATO", 11));
  return f;
}

class SplitRuns : public SampleTableTest {
 protected:
  SplitRuns() : SampleTableTest("split") {}
};

// "Разбивка": each case's record, and what the run writes into its fields.
TEST_F(SplitRuns, DivideAdrWritesTheClassifierTextsParts) {
  const std::vector<Case> cases = LoadCases("batch/split_divide.txt");
  Rows rows;
  for (const Case& c : cases) rows.push_back({c[0]});
  rows.push_back({""});  // an empty source: counted, nothing written
  WriteTable(path_, SplitFields(), rows);
  batch::RunOutcome out = batch::RunDivideAdr(S());
  ASSERT_TRUE(out.confirmed);
  EXPECT_EQ(out.counters.n, int64_t(rows.size()));
  EXPECT_FALSE(S().tblDBF.IsOpen());
  ASSERT_EQ(op_->questions.size(), 1u);
  EXPECT_EQ(U(op_->questions[0]),
            U("Начать разделение реквизитов адреса из поля \"ADRFACT\" таблицы " + path_ + "?"));
  Rows got = ReadTable(path_);
  int64_t errors = 0, cut = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    std::string have, want;
    for (std::size_t k = 1; k <= 11; ++k) {
      have += U(got[i][k]) + "|";
      want += U(c[k]) + "|";
    }
    EXPECT_EQ(have, want) << c.where();
    if (std::stoi(c[1]) > 0) ++errors;
    if (c[1] == "9") ++cut;  // the table's only 9 is the mark of a cut part
  }
  EXPECT_EQ(got.back(), std::vector<std::string>(got.back().size(), "")) << "empty source";
  EXPECT_EQ(out.counters.e, errors);
  EXPECT_EQ(out.counters.cut, cut);
  // Every case is written, the empty source is not (the table: 4 cases, 1 with errors and
  // a cut part).
  ASSERT_EQ(cases.size(), 4u);
  ASSERT_EQ(errors, 1);
  ASSERT_EQ(cut, 1);
  EXPECT_EQ(U(out.end_message),
            U("5 записей с 1 ошибкой (записано 4, сбоев 0, обрезано 1, осталось 0)"));
  ASSERT_EQ(op_->memo.size(), 1u);
  EXPECT_EQ(U(op_->memo[0]).rfind(U("  Затрачено "), 0), 0u) << U(op_->memo[0]);
  EXPECT_FALSE(S().Log().FLogEnabled);
  S().Log().FLogEnabled = true;
}

TEST_F(SplitRuns, DivideAdrWithOkatoAndWithoutSomeFields) {
  // No district and no mark field: those are simply not written.
  std::vector<dbf::FieldDef> fields;
  for (const dbf::FieldDef& f : SplitFields(/*with_district=*/false))
    if (f.name != "MARK") fields.push_back(f);
  const std::string text =
      ",601650,ВЛАДИМИРСКАЯ ОБЛ,АЛЕКСАНДРОВСКИЙ Р-Н,АЛЕКСАНДРОВ Г,,ГАГАРИНА УЛ,5,,2";
  WriteTable(path_, fields, {{text}});
  S().file.chkUpdateOKATO = true;
  S().file.chkUseInfo = false;  // the plain correction engine
  batch::RunOutcome out = batch::RunDivideAdr(S());
  EXPECT_EQ(out.counters.n, 1);
  EXPECT_EQ(out.counters.e, 0);
  const std::string okato = C().GetCatd({33, 1, 1, 0, 2});
  ASSERT_FALSE(okato.empty());
  Rows got = ReadTable(path_);
  ASSERT_EQ(got.size(), 1u);
  // ADRFACT IDXNEW FREGN FTOWN FPNKT FSTRT FHOUS FCORP FFLAT FKLADR FOKATO
  EXPECT_EQ(got[0],
            (std::vector<std::string>{text, "601650", "ВЛАДИМИРСКАЯ ОБЛ", "АЛЕКСАНДРОВ Г", "",
                                      "ГАГАРИНА УЛ", "5", "", "2", "330010010000002", okato}));
}

TEST_F(SplitRuns, DivideAdrStreetAbsorbsSurplusParts) {
  // More than ten parts (the engine's own text, with many errors): house, building and
  // flat are the last three, the street takes everything from part 7 up to them.
  const std::string text = "ЫЫЫ,ЦЦЦ,ЩЩЩ,ЭЭЭ,ЮЮЮ,ААА ББ,ВВВ ГГ,ДДД,1,2,3";
  WriteTable(path_, SplitFields(), {{text}});
  batch::RunDivideAdr(S());
  Rows got = ReadTable(path_);
  EXPECT_EQ(got[0][7], "ААА ББ,ВВВ ГГ,ДДД");
  EXPECT_EQ(got[0][8], "1");
  EXPECT_EQ(got[0][9], "2");
  EXPECT_EQ(got[0][10], "3");
}

TEST_F(SplitRuns, DivideAdrEmptyTableMissingSourceAndDeclined) {
  WriteTable(path_, SplitFields(), {});
  batch::RunOutcome out = batch::RunDivideAdr(S());
  EXPECT_EQ(U(out.end_message), U("0 записей с 0 ошибками (записано 0, сбоев 0, осталось 0)"));

  // The source field is required: the run ends before its first record, table closed.
  op_->Reset();
  S().file.edtFAdres = "NOSUCH";
  EXPECT_THROW(batch::RunDivideAdr(S()), dbf::Error);
  EXPECT_FALSE(S().tblDBF.IsOpen());
  EXPECT_TRUE(op_->messages.empty());
  EXPECT_TRUE(op_->questions.empty());  // refused before the question

  op_->Reset();
  S().file.edtFAdres = "ADRFACT";
  op_->answer = false;
  EXPECT_FALSE(batch::RunDivideAdr(S()).confirmed);
  EXPECT_FALSE(S().tblDBF.IsOpen());
}

// A table with none of the fields the parts go to: both runs refuse before the question,
// with the names they looked for, and nothing is written.
TEST_F(SplitRuns, WithoutAnyPartFieldBothRunsRefuse) {
  WriteTable(path_, {CharField("ADRFACT", 100), NumField("MARK", 1)},
             {{",601900,ВЛАДИМИРСКАЯ ОБЛ,,КОВРОВ Г,,ЛЕНИНА УЛ,7,4", "1"}});
  const Rows before = ReadTable(path_);
  for (auto fn : {&batch::RunDivideAdr, &batch::RunDivideStr}) {
    op_->Reset();
    try {
      fn(S());
      ADD_FAILURE() << "not refused";
    } catch (const dbf::Error& e) {
      EXPECT_NE(std::string(e.what()).find(
                    "в таблице нет ни одного поля под результат деления "
                    "(IDXNEW, FREGN, FDIST, FTOWN, FPNKT, FSTRT, FHOUS, FCORP, FFLAT"),
                std::string::npos)
          << U(e.what());
    }
    EXPECT_TRUE(op_->questions.empty());
    EXPECT_TRUE(op_->messages.empty());
    S().tblDBF.Close();  // "Деление" keeps its table open
    EXPECT_EQ(ReadTable(path_), before);
  }
}

std::vector<dbf::FieldDef> DelenieFields() {
  std::vector<dbf::FieldDef> f = SplitFields();
  f[1] = CharField("MARK", 1);  // so that a mark that is no number can be stored
  return f;
}

TEST_F(SplitRuns, DivideStrSplitsWhatTheCheckRejects) {
  const std::vector<Case> cases = LoadCases("batch/split_delenie.txt");
  Rows rows;
  int64_t processed = 0, written = 0;
  for (const Case& c : cases) {
    std::vector<std::string> row = {c[0], c[1]};
    for (int k = 0; k < 9; ++k) row.push_back("OLD");
    rows.push_back(row);
    processed += std::stoi(c[2]);
    written += c[3] != "OLD";  // a split record has no OLD left
  }
  WriteTable(path_, DelenieFields(), rows);
  batch::RunOutcome out = batch::RunDivideStr(S());
  ASSERT_TRUE(out.confirmed);
  EXPECT_EQ(out.counters.n, int64_t(cases.size()));
  EXPECT_EQ(out.counters.p, processed);
  EXPECT_EQ(U(out.end_message),
            U("Просмотрено " + std::to_string(cases.size()) + " записей, обработано " +
              std::to_string(processed) + " записей (записано " + std::to_string(written) +
              ", сбоев 0, осталось 0)"));
  EXPECT_TRUE(S().tblDBF.IsOpen());  // left open on the last record
  EXPECT_TRUE(op_->memo.empty());
  S().tblDBF.Close();
  Rows got = ReadTable(path_);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    std::string have, want;
    for (std::size_t k = 0; k < 9; ++k) {
      have += U(got[i][k + 2]) + "|";
      want += U(c[k + 3]) + "|";
    }
    EXPECT_EQ(have, want) << c.where();
    EXPECT_EQ(got[i][0], c[0]) << c.where();  // the source stays as it was
    EXPECT_EQ(got[i][1], c[1]) << c.where();  // and so does the mark
  }
}

TEST_F(SplitRuns, DivideStrMarkField) {
  const std::string text = ",601900,ВЛАДИМИРСКАЯ ОБЛ,,КОВРОВ Г,,ПОДСОЛНУХОВАЯ УЛ,7,4";
  WriteTable(path_, DelenieFields(), {{text, "0"}});
  // Without a mark field every record counts as marked 9.
  S().file.edtFErrCount = "";
  batch::RunOutcome out = batch::RunDivideStr(S());
  EXPECT_EQ(out.counters.p, 1);
  S().tblDBF.Close();
  EXPECT_EQ(ReadTable(path_)[0][3], "ВЛАДИМИРСКАЯ ОБЛ");
  // A mark field named but missing is required: the run ends with the table's error.
  S().file.edtFErrCount = "ERRS";
  EXPECT_THROW(batch::RunDivideStr(S()), dbf::Error);
}

}  // namespace
}  // namespace norvik::test
