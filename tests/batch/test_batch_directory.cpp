// The settlement and street directory runs ("Set NSP", "Set ULC") on small directories
// of the sample classifier.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/directory_runs.h"
#include "batch/district_table.h"
#include "cli_runner.h"
#include "test_batch_directory_util.h"
#include "text/text_routines.h"

namespace norvik::test {
namespace {

using batch::RunOutcome;

// Each case line holds a district number, the expected table index, a settlement name and the
// expected address text. The index counts from 1, which is why the next test subtracts 1 before
// using it as a subscript. The name is upper-cased before the call, so the cases may be typed in
// any case.
TEST(DirectoryDistricts, TableAndAddressTextCases) {
  for (const Case& c : LoadCases("batch/directory_districts.txt")) {
    SCOPED_TRACE(c.where());
    const int64_t kodr = std::stoll(c[0]);
    EXPECT_EQ(batch::FindDistrictIndex(kodr), std::stoi(c[1]));
    EXPECT_EQ(U(batch::SetNspAddressText(kodr, UpperCyr(c[2]))), U(c[3]));
  }
}

TEST(DirectoryDistricts, TwentyEntriesTheFirstFourWithoutNames) {
  // This has to be an ASSERT: the loops below index up to entry 19 and would read past the end of
  // a shorter table.
  ASSERT_EQ(batch::DistrictTable.size(), 20u);
  for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(batch::DistrictTable[i].name.empty());
  for (size_t i = 4; i < 20; ++i) EXPECT_FALSE(batch::DistrictTable[i].name.empty()) << i;
  // The first entry of a number wins.
  for (const auto& d : batch::DistrictTable)
    EXPECT_EQ(batch::DistrictTable[batch::FindDistrictIndex(d.KODR) - 1].KODR, d.KODR);
}

// --- Set NSP

const std::vector<dbf::FieldDef> kNspFields = {
    NumField("ID", 5),      NumField("KODR", 4),    CharField("NAME", 40),  NumField("CODREG", 2),
    NumField("CODDIST", 3), NumField("CODTOWN", 3), NumField("CODPNKT", 3), CharField("NNAME", 60),
    NumField("MARK", 1),    CharField("OTHER", 4)};

// Builds the input rows from the case columns, then widens each to the ten fields of kNspFields,
// the added ones blank. The last field, OTHER, gets "KEEP" as a sentinel: the run has no business
// with it, so finding it unchanged afterwards shows that fields outside the run's own survive.
Rows NspRows(const std::vector<Case>& cases) {
  Rows rows = RowsOf(cases, 3);
  for (auto& r : rows) {
    r.resize(kNspFields.size());
    r.back() = "KEEP";
  }
  return rows;
}

class SetNspTest : public DirectoryRunTest {};

TEST_F(SetNspTest, CodesEverySettlementOfTheDirectory) {
  // Case columns 0 to 2 are the ID, KODR and NAME written to the table. Columns 4 to 9 are the
  // expected codes, NNAME and MARK, and column 10 is non-empty when the row must also be listed in
  // the memo. Column 3 is not compared here.
  const std::vector<Case> cases = LoadCases("batch/directory_set_nsp.txt");
  Write(kNspFields, NspRows(cases));
  RunOutcome out = batch::RunSetNSP(S());
  ASSERT_TRUE(out.confirmed);
  EXPECT_EQ(op_->questions, std::vector<std::string>{"Начать коррекцию справочника н/пунктов ?"});
  const Rows rows = Read();
  ASSERT_EQ(rows.size(), cases.size());
  std::vector<std::string> listed;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.where());
    const std::vector<std::string> want = {c[0], c[1], c[2], c[4], c[5],
                                           c[6], c[7], c[8], c[9], "KEEP"};
    EXPECT_EQ(Utf8(rows[i]), Utf8(want));
    // Just the start of the memo line is built here, for example "N 8,K: 840: ". The text after it
    // is compared in full for the first listed row alone.
    if (!c[10].empty()) listed.push_back("N " + c[0] + ",K: " + c[1] + ": ");
  }
  // The header lines, then one line per row left uncoded: "N ID,K: KODR: result".
  ASSERT_GE(op_->memo.size(), 2u);
  EXPECT_EQ(op_->memo[0], "Коррекция справочника адресов в файле " + path_);
  EXPECT_EQ(op_->memo[1], "VOCNSP: " + std::to_string(cases.size()));
  // The two header lines are skipped; the ASSERT_GE above keeps begin() + 2 inside the memo.
  std::vector<std::string> lines(op_->memo.begin() + 2, op_->memo.end());
  ASSERT_EQ(lines.size(), listed.size());
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].rfind(listed[i], 0), 0u) << U(lines[i]);
  EXPECT_EQ(U(lines[0]), U("N 8,K: 840: ,,ВЛАДИМИРСКАЯ ОБЛ,СУЗДАЛЬСКИЙ Р-Н,КУКУЕВО,,"));

  EXPECT_EQ(out.counters.n, int64_t(cases.size()));
  EXPECT_EQ(out.counters.p, int64_t(cases.size()));
  EXPECT_EQ(out.counters.e, int64_t(listed.size()));
  // The 10 and the 3 are written out, unlike the counters above, because the Russian word endings
  // depend on them. Adding a case to the data file means changing this text and the progress
  // strings below.
  EXPECT_EQ(
      op_->messages,
      std::vector<std::string>{
          "Обработано 10 записей из 10, найдены 3 ошибки (записано 10, сбоев 0, осталось 0)"});
  // Progress every 10th record, before counting it, showing the errors; then the final.
  EXPECT_EQ(op_->progress, (std::vector<std::string>{"0/0", "3/10"}));
  EXPECT_FALSE(S().tblDBF.IsOpen());
}

TEST_F(SetNspTest, FreeTextEngineAndNoMarkField) {
  Write(kNspFields, {{"1", "460", "мстера", "", "", "", "", "", "7"}});
  S().file.chkUseInfo = false;
  // An empty name means that no mark field is in use, so the 7 already in MARK must survive even
  // though the row is coded.
  S().file.edtFErrCount = "";
  batch::RunSetNSP(S());
  const Rows rows = Read();
  EXPECT_EQ(U(rows[0][7]), U("МСТЕРА ПГТ"));
  EXPECT_EQ(rows[0][8], "7");  // no mark field: MARK stays
}

TEST_F(SetNspTest, EmptyTable) {
  Write(kNspFields, {});
  RunOutcome out = batch::RunSetNSP(S());
  EXPECT_EQ(out.counters.n, 0);
  EXPECT_EQ(op_->messages,
            std::vector<std::string>{
                "Обработано 0 записей из 0, найдено 0 ошибок (записано 0, сбоев 0, осталось 0)"});
  // The count line is the last one in the memo, so no row lines follow it.
  EXPECT_EQ(op_->memo.back(), "VOCNSP: 0");
}

TEST_F(SetNspTest, DeclinedPromptDoesNothing) {
  Write(kNspFields, {{"1", "460", "мстера"}});
  // The memo is filled beforehand to show that the run leaves it alone until the question has been
  // answered with yes.
  op_->memo = {"kept"};
  op_->answer = false;
  RunOutcome out = batch::RunSetNSP(S());
  EXPECT_FALSE(out.confirmed);
  EXPECT_EQ(op_->memo, std::vector<std::string>{"kept"});
  EXPECT_EQ(Read()[0][3], "");
}

TEST_F(SetNspTest, AMissingFixedOrMarkFieldEndsTheRunBeforeAnyRecord) {
  std::vector<dbf::FieldDef> without_nname = kNspFields;
  // Index 7 is NNAME, one of the fields the run needs whatever the settings say.
  without_nname.erase(without_nname.begin() + 7);
  Write(without_nname, {{"1", "460", "мстера"}});
  EXPECT_THROW(batch::RunSetNSP(S()), dbf::Error);
  EXPECT_TRUE(op_->messages.empty());
  EXPECT_EQ(Read()[0][3], "");  // CODREG not written
  EXPECT_FALSE(S().tblDBF.IsOpen());

  // The table is written again with its full field list, so the mark field named on the next line
  // is the one thing it lacks.
  Write(kNspFields, {{"1", "460", "мстера"}});
  S().file.edtFErrCount = "ERRS";
  // A try block is used instead of EXPECT_THROW because the message is checked too: it must name
  // the missing field.
  try {
    batch::RunSetNSP(S());
    ADD_FAILURE() << "no error for a mark field the table lacks";
  } catch (const dbf::Error& e) {
    EXPECT_NE(std::string(e.what()).find("ERRS"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Read()[0][3], "");
}

TEST_F(SetNspTest, ARecordThatFailsToWriteIsCancelledAndTheRunGoesOn) {
  // CODTOWN one digit wide: -1 does not fit, so the rows not found fail while written.
  std::vector<dbf::FieldDef> narrow = kNspFields;
  // Index 5 is CODTOWN. The -1 stored for a settlement not found takes two characters and fails,
  // while Владимир has town code 1, which fits, so one row fails and the other is written.
  narrow[5] = NumField("CODTOWN", 1);
  Write(narrow, {{"1", "840", "Кукуево"}, {"2", "100", "Владимир"}});
  RunOutcome out = batch::RunSetNSP(S());
  const Rows rows = Read();
  // The failed row keeps nothing of its edit, CODREG included; it still counts.
  EXPECT_EQ(Utf8(rows[0]), Utf8({"1", "840", "Кукуево", "", "", "", "", "", "", ""}));
  EXPECT_EQ(Utf8(rows[1]),
            Utf8({"2", "100", "Владимир", "33", "0", "1", "0", "ВЛАДИМИР Г", "0", ""}));
  EXPECT_EQ(out.counters.n, 2);
  EXPECT_EQ(out.counters.e, 1);
  // The failed row is reported after the end message.
  ASSERT_EQ(op_->messages.size(), 2u);
  // The figures in brackets add up to the table: 1 written, 1 failed and 0 left make 2. The failed
  // row is also the one error, since its settlement was not found.
  EXPECT_EQ(op_->messages[0],
            "Обработаны 2 записи из 2, найдена 1 ошибка (записано 1, сбоев 1, осталось 0)");
  // rfind with position 0 is a prefix test. The text of the first failure follows the prefix and
  // is deliberately not compared.
  EXPECT_EQ(op_->messages[1].rfind("Из-за сбоя не обработано записей: 1 (первый сбой: ", 0), 0u)
      << U(op_->messages[1]);
}

TEST_F(SetNspTest, AnUnreadableDistrictNumberEndsTheRunKeepingWhatWasWritten) {
  std::vector<dbf::FieldDef> text_kodr = kNspFields;
  // KODR becomes a character field so that it can hold "X". The failure now comes while reading a
  // record, and unlike a failed write it ends the run with an exception.
  text_kodr[1] = CharField("KODR", 4);
  Write(text_kodr, {{"1", "460", "мстера"}, {"2", "X", "мстера"}, {"3", "460", "мстера"}});
  EXPECT_THROW(batch::RunSetNSP(S()), dbf::Error);
  const Rows rows = Read();
  // Column 6 is CODPNKT. The third row is as valid as the first, so its blank code shows that the
  // run stopped instead of skipping the bad row.
  EXPECT_EQ(rows[0][6], "1");
  EXPECT_EQ(rows[1][6], "");
  EXPECT_EQ(rows[2][6], "");
  // How far it got: the row in hand and the one after it are left.
  EXPECT_EQ(op_->messages,
            std::vector<std::string>{
                "Обработана 1 запись из 2, найдено 0 ошибок (записано 1, сбоев 0, осталось 2)"});
  EXPECT_FALSE(S().tblDBF.IsOpen());
}

// --- Set ULC

const std::vector<dbf::FieldDef> kUlcFields = {
    NumField("ID", 5),      CharField("STREET", 40), NumField("CODREG", 2),  NumField("CODDIST", 3),
    NumField("CODTOWN", 3), NumField("CODPNKT", 3),  CharField("NNAME", 40), NumField("CODSTRT", 4),
    CharField("UNAME", 40), NumField("IDX", 6),      NumField("MARK", 1)};

// Names the fields for the street run: edtFAdres holds the street text and edtFNewAdres receives
// the classifier's name. Tests below blank either one, since an empty source makes the run refuse
// and an empty target sends the name back into the street field.
class SetUlcTest : public DirectoryRunTest {
 protected:
  void SetUp() override {
    DirectoryRunTest::SetUp();
    S().file.edtFAdres = "STREET";
    S().file.edtFNewAdres = "UNAME";
  }
};

TEST_F(SetUlcTest, CodesTheStreetsOfCodedSettlements) {
  // Columns 10 to 13 hold the expected CODSTRT, IDX, UNAME and MARK. IDX comes before UNAME in the
  // case file but after it in the table, hence the order 12, 11 in the expected row. A non-empty
  // column 14 marks a row that must be listed as an error.
  const std::vector<Case> cases = LoadCases("batch/directory_set_ulc.txt");
  Write(kUlcFields, RowsOf(cases, 9));
  RunOutcome out = batch::RunSetULC(S());
  ASSERT_TRUE(out.confirmed);
  // The street run asks the same question as the settlement run, word for word.
  EXPECT_EQ(op_->questions, std::vector<std::string>{"Начать коррекцию справочника н/пунктов ?"});
  const Rows rows = Read();
  ASSERT_EQ(rows.size(), cases.size());
  std::vector<std::string> listed;
  int64_t errors = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.where());
    // Only CODSTRT, the target, IDX and the mark are ever written.
    const std::vector<std::string> want = {c[0], c[1],  c[2],  c[3],  c[4], c[5],
                                           c[6], c[10], c[12], c[11], c[13]};
    EXPECT_EQ(Utf8(rows[i]), Utf8(want));
    if (!c[14].empty()) {
      listed.push_back("E: " + c[0] + ", " + c[1] + "," + c[2] + ": ");
      ++errors;
    }
  }
  ASSERT_GE(op_->memo.size(), 1u);
  EXPECT_EQ(op_->memo[0], "Коррекция справочника адресов в " + path_);
  std::vector<std::string> lines(op_->memo.begin() + 1, op_->memo.end());
  ASSERT_EQ(lines.size(), listed.size());
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].rfind(listed[i], 0), 0u) << U(lines[i]);
  EXPECT_EQ(out.counters.e, errors);
  EXPECT_EQ(out.counters.p, int64_t(cases.size()));
  // Every row written gets its mark.
  int64_t written = 0;
  // Rows expected without a mark are taken as not written. They still count as processed, so the
  // written figure can be lower than the 11 in the message.
  for (const Case& c : cases) written += !c[13].empty();
  EXPECT_EQ(op_->messages.back(), "Обработано 11 записей из 11, найдены 3 ошибки (записано " +
                                      std::to_string(written) + ", сбоев 0, осталось 0)");
  // Progress every 10th record, counted first.
  EXPECT_EQ(op_->progress, (std::vector<std::string>{"3/10", "3/11"}));
  EXPECT_FALSE(S().tblDBF.IsOpen());
}

TEST_F(SetUlcTest, StreetEngineWhenNewIsChecked) {
  Write(kUlcFields, {{"1", "Гагарина ул", "33", "0", "1", "0"}});
  // chkNew switches the run to the street engine; the settlement codes 33, 0, 1, 0 tell it where
  // to look.
  S().file.chkNew = true;
  RunOutcome out = batch::RunSetULC(S());
  const Rows rows = Read();
  EXPECT_EQ(rows[0][7], "11");
  EXPECT_EQ(U(rows[0][8]), U("ГАГАРИНА УЛ"));
  EXPECT_EQ(out.counters.e, 0);
}

TEST_F(SetUlcTest, WithoutATargetTheStreetFieldTakesTheClassifierName) {
  Write(kUlcFields, {{"1", "ленина пр-кт", "33", "0", "1", "0"}});
  S().file.edtFNewAdres = "";
  S().file.edtFErrCount = "";
  batch::RunSetULC(S());
  const Rows rows = Read();
  EXPECT_EQ(U(rows[0][1]), U("ЛЕНИНА ПР-КТ"));
  EXPECT_EQ(rows[0][7], "28");
  // UNAME stays blank because it is no longer the target, and MARK, checked next, because no mark
  // field is named.
  EXPECT_EQ(rows[0][8], "");
  EXPECT_EQ(rows[0][10], "");
}

TEST_F(SetUlcTest, NoStreetFieldNamedDoesNothing) {
  Write(kUlcFields, {{"1", "Гагарина ул", "33", "0", "1", "0"}});
  op_->memo = {"kept"};
  S().file.edtFAdres = "";
  RunOutcome out = batch::RunSetULC(S());
  // The refusal comes after the confirmation, so confirmed is true here; the empty end message is
  // what tells this outcome from a finished run.
  EXPECT_TRUE(out.confirmed);
  EXPECT_TRUE(out.end_message.empty());
  EXPECT_EQ(op_->messages, std::vector<std::string>{"Не заданы имена полей"});
  EXPECT_EQ(op_->memo, std::vector<std::string>{"kept"});
  ASSERT_TRUE(S().tblDBF.IsOpen());  // the table stays open on its first record
  EXPECT_EQ(S().tblDBF.RecNo(), 1);
  // The run returned with the table open, so the test closes it before reading the file back.
  S().tblDBF.Close();
  EXPECT_EQ(Read()[0][7], "");
}

TEST_F(SetUlcTest, EmptyTableAndEmptyStreets) {
  Write(kUlcFields, {});
  RunOutcome out = batch::RunSetULC(S());
  EXPECT_EQ(out.counters.n, 0);
  EXPECT_EQ(op_->messages,
            std::vector<std::string>{
                "Обработано 0 записей из 0, найдено 0 ошибок (записано 0, сбоев 0, осталось 0)"});
}

TEST_F(SetUlcTest, MissingFieldsEndTheRunBeforeAnyRecord) {
  for (const char* missing : {"IDX", "NNAME", "CODSTRT"}) {
    SCOPED_TRACE(missing);
    std::vector<dbf::FieldDef> fields;
    for (const auto& f : kUlcFields)
      if (f.name != missing) fields.push_back(f);
    Write(fields, {{"1", "Гагарина ул", "33", "0", "1", "0"}});
    // Clears what the previous pass recorded, so that the check for no messages speaks of this run
    // alone.
    op_->Reset();
    EXPECT_THROW(batch::RunSetULC(S()), dbf::Error);
    EXPECT_TRUE(op_->messages.empty());
    EXPECT_FALSE(S().tblDBF.IsOpen());
  }
  // A named street or target field the table lacks.
  Write(kUlcFields, {{"1", "Гагарина ул", "33", "0", "1", "0"}});
  S().file.edtFNewAdres = "NOSUCH";
  EXPECT_THROW(batch::RunSetULC(S()), dbf::Error);
  // The target is made valid again, so the next exception can come only from the street field's
  // name.
  S().file.edtFNewAdres = "UNAME";
  S().file.edtFAdres = "NOSUCH";
  EXPECT_THROW(batch::RunSetULC(S()), dbf::Error);
  EXPECT_EQ(Read()[0][7], "");
}

TEST_F(SetUlcTest, ARecordThatFailsToWriteIsCancelledAndTheRunGoesOn) {
  // CODSTRT one digit wide: street 11 does not fit, street 5 does.
  std::vector<dbf::FieldDef> narrow = kUlcFields;
  // Index 7 is CODSTRT.
  narrow[7] = NumField("CODSTRT", 1);
  Write(narrow,
        {{"1", "Гагарина ул", "33", "0", "1", "0"}, {"2", "Батурина ул", "33", "0", "1", "0"}});
  RunOutcome out = batch::RunSetULC(S());
  const Rows rows = Read();
  EXPECT_EQ(rows[0][7], "");
  EXPECT_EQ(rows[0][8], "");  // the whole edit is cancelled
  EXPECT_EQ(rows[1][7], "5");
  EXPECT_EQ(U(rows[1][8]), U("БАТУРИНА УЛ"));
  // The failed row counts as processed but not as an error: its street was found, and only the
  // storing failed.
  EXPECT_EQ(out.counters.n, 2);
  EXPECT_EQ(out.counters.e, 0);
}

// --- The command line

TEST_F(SetNspTest, CommandLineRunWithYes) {
  Write(kNspFields, {{"1", "460", "мстера"}, {"2", "840", "Кукуево"}});
  // The --yes option answers the question, as the input given is empty. A settlement not found is
  // reported but still leaves the exit status at 0.
  CliRun r = RunCli({"--yes", "run", "set-nsp", path_}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(U("Обработаны 2 записи из 2, найдена 1 ошибка")), std::string::npos)
      << r.err;
  ASSERT_EQ(r.out.size(), 3u) << r.err;
  EXPECT_EQ(r.out[1], "VOCNSP: 2");
  EXPECT_EQ(r.out[2].rfind(U("N 2,K: 840: ")), 0u) << r.out[2];
  const Rows rows = Read();
  EXPECT_EQ(U(rows[0][7]), U("МСТЕРА ПГТ"));
  // CODTOWN has its normal three digits here, so the -1 for a settlement not found is stored.
  EXPECT_EQ(rows[1][5], "-1");
}

TEST_F(SetUlcTest, CommandLineRefusesAnUnnamedStreetField) {
  Write(kUlcFields, {{"1", "Гагарина ул", "33", "0", "1", "0"}});
  CliRun r = RunCli(
      {"--yes", "run", "set-ulc", path_, "--field-address", "", "--field-target", "UNAME"}, "");
  // The run itself only shows a message and returns; on the command line that refusal becomes exit
  // status 1.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(U("Не заданы имена полей")), std::string::npos) << r.err;
  EXPECT_EQ(Read()[0][7], "");
}

}  // namespace
}  // namespace norvik::test
