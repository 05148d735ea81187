// The post office directory runs ("Correct POST", "Correct POST2") and the cleaning of
// the directory's names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/directory_runs.h"
#include "batch/post_office_names.h"
#include "cli_runner.h"
#include "test_batch_directory_util.h"

namespace norvik::test {
namespace {

using batch::RunOutcome;

// Each case holds a kind, an input and the expected name. Only the kind "district" selects the
// district cleaner; every other value goes to the office cleaner, so a misspelt kind in the case
// file silently tests the wrong function.
TEST(PostOfficeNames, CleaningCases) {
  for (const Case& c : LoadCases("batch/post_office_names.txt")) {
    SCOPED_TRACE(c.where());
    const std::string got = c[0] == "district" ? batch::NormalizeDistrictName(c[1])
                                               : batch::NormalizePostOfficeName(c[1]);
    EXPECT_EQ(U(got), U(c[2]));
  }
}

TEST(PostOfficeNames, AddressTextsAndDeepestCode) {
  // The text has fixed comma-separated places, and an unknown part leaves its place empty, so the
  // office name stays in the fifth place with or without a district. Here the district in the
  // third place also receives its type word.
  EXPECT_EQ(U(batch::CorrectPostAddressText("601150", "ВЯЗНИКОВСКИЙ", "МСТЕРА")),
            U("601150,,ВЯЗНИКОВСКИЙ Р-Н,,МСТЕРА,,"));
  // No district name (dropped for a district known by its code): no type word either.
  EXPECT_EQ(U(batch::CorrectPostAddressText("602251", "", "КОВАРДИЦЫ")),
            U("602251,,,,КОВАРДИЦЫ,,"));
  // With no district to pass, the second run's text must equal the first run's text for an empty
  // district.
  EXPECT_EQ(U(batch::CorrectPost2AddressText("602251", "КОВАРДИЦЫ")), U("602251,,,,КОВАРДИЦЫ,,"));
  // The result is the index of the last code above zero, or -1 when there is none. Zero and -1
  // both count as absent, and a gap does not stop the search: 33 0 3 0 0 gives 2 although index 1
  // is empty.
  EXPECT_EQ(batch::DeepestCode(ParseCodes("0 0 0 0 0")), -1);
  EXPECT_EQ(batch::DeepestCode(ParseCodes("-1 -1 -1 -1 -1")), -1);
  EXPECT_EQ(batch::DeepestCode(ParseCodes("33 0 0 0 0")), 0);
  EXPECT_EQ(batch::DeepestCode(ParseCodes("33 2 -1 -1 0")), 1);
  EXPECT_EQ(batch::DeepestCode(ParseCodes("33 0 3 0 0")), 2);
  EXPECT_EQ(batch::DeepestCode(ParseCodes("33 2 0 1 0")), 3);
  EXPECT_EQ(batch::DeepestCode(ParseCodes("0 0 0 0 7")), 4);
}

// The tests read columns by position, so the order matters: 3 to 6 are the region, district, town
// and settlement codes, 7 is the address text and 8 is a field the runs must leave alone.
const std::vector<dbf::FieldDef> kPostFields = {
    CharField("INDEX", 6),  CharField("DISTRICT", 40), CharField("NAME", 40),
    NumField("CODREGN", 2), NumField("CODDIST", 3),    NumField("CODTOWN", 3),
    NumField("CODPNKT", 3), CharField("ADRNEW", 60),   CharField("OTHER", 4)};

class CorrectPostTest : public DirectoryRunTest {
 protected:
  // Rows of the table from the first count fields of the cases, OTHER filled.
  void WriteCases(const std::vector<Case>& cases, size_t count,
                  std::vector<dbf::FieldDef> fields = kPostFields) {
    Rows rows = RowsOf(cases, count);
    for (auto& r : rows) {
      // Pads the row with empty strings up to the field count, so that the next line marks the
      // last field of the table and not the last input value.
      r.resize(fields.size());
      r.back() = "KEEP";
    }
    Write(fields, rows);
  }
};

TEST_F(CorrectPostTest, CodesTheOfficesWithinTheirDistricts) {
  const std::vector<Case> cases = LoadCases("batch/post_office_post.txt");
  // The first five case fields fill the table up to CODDIST. Fields 6 to 9 are the expected codes,
  // and a non-empty field 10 marks a row that must be counted as an error.
  WriteCases(cases, 5);
  // A line put in beforehand shows whether the run clears the memo or appends to it.
  op_->memo = {"kept"};
  RunOutcome out = batch::RunCorrectPost(S());
  EXPECT_TRUE(op_->questions.empty());  // asks nothing
  const Rows rows = Read();
  ASSERT_EQ(rows.size(), cases.size());
  int64_t errors = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.where());
    // The names must come back exactly as given, since cleaning serves only the search, and ADRNEW
    // stays empty because this run writes codes alone.
    const std::vector<std::string> want = {c[0], c[1], c[2], c[6], c[7], c[8], c[9], "", "KEEP"};
    EXPECT_EQ(Utf8(rows[i]), Utf8(want));
    if (!c[10].empty()) ++errors;
  }
  EXPECT_EQ(out.counters.e, errors);
  EXPECT_EQ(out.counters.n, int64_t(cases.size()));
  // The memo is not cleared; one line with the file name and the record count.
  const std::string name = std::filesystem::path(path_).filename().string();
  EXPECT_EQ(op_->memo,
            (std::vector<std::string>{"kept", name + ": " + std::to_string(cases.size())}));
  // Every row not counted as an error is written.
  EXPECT_EQ(op_->messages,
            std::vector<std::string>{std::to_string(cases.size()) + " записей (записано " +
                                     std::to_string(int64_t(cases.size()) - errors) +
                                     ", сбоев 0, осталось 0)"});
  // These values are literals, not derived from the number of cases, so check them when rows are
  // added to the case file.
  EXPECT_EQ(op_->progress, (std::vector<std::string>{"0/0", "1/8"}));
  EXPECT_FALSE(S().tblDBF.IsOpen());
}

TEST_F(CorrectPostTest, Post2CodesTheOfficesNotCodedYet) {
  const std::vector<Case> cases = LoadCases("batch/post_office_post2.txt");
  // Seven fields here, because this run also depends on the town and settlement codes already in
  // the row.
  WriteCases(cases, 7);
  RunOutcome out = batch::RunCorrectPost2(S());
  EXPECT_TRUE(op_->questions.empty());
  const Rows rows = Read();
  ASSERT_EQ(rows.size(), cases.size());
  int64_t errors = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.where());
    const std::vector<std::string> want = {c[0],  c[1],  c[2],  c[8],  c[9],
                                           c[10], c[11], c[12], "KEEP"};
    EXPECT_EQ(Utf8(rows[i]), Utf8(want));
    if (!c[13].empty()) ++errors;
  }
  EXPECT_EQ(out.counters.e, errors);
  // The rows written are those that receive an address text.
  int64_t written = 0;
  // The comparison adds 1 for a case that expects an address text and 0 otherwise.
  for (const Case& c : cases) written += !c[12].empty();
  EXPECT_EQ(op_->messages,
            std::vector<std::string>{std::to_string(cases.size()) + " записей (записано " +
                                     std::to_string(written) + ", сбоев 0, осталось 0)"});
  // Progress every 2nd record, before counting it.
  EXPECT_EQ(op_->progress.front(), "0/0");
  // One opening entry plus one for each full pair of records: 7 records would give 3 + 1 = 4.
  EXPECT_EQ(op_->progress.size(), cases.size() / 2 + 1);
}

TEST_F(CorrectPostTest, Post2WithoutATargetWritesOnlyTheCodes) {
  WriteCases(LoadCases("batch/post_office_post2.txt"), 7);
  // An empty target name switches the address text off and is no error, unlike a name the table
  // does not have.
  S().file.edtFNewAdres = "";
  batch::RunCorrectPost2(S());
  const Rows rows = Read();
  EXPECT_EQ(rows[0][6], "1");
  for (const auto& r : rows) EXPECT_EQ(r[7], "");
}

TEST_F(CorrectPostTest, EmptyTables) {
  Write(kPostFields, {});
  EXPECT_EQ(batch::RunCorrectPost(S()).counters.n, 0);
  Write(kPostFields, {});
  EXPECT_EQ(batch::RunCorrectPost2(S()).counters.n, 0);
  EXPECT_EQ(op_->messages,
            (std::vector<std::string>{"0 записей (записано 0, сбоев 0, осталось 0)",
                                      "0 записей (записано 0, сбоев 0, осталось 0)"}));
}

TEST_F(CorrectPostTest, EmptyNamesPlaceNothingBelowTheRowsCodes) {
  // A bare "Р-Н" for the empty district would be found as the town РАДУЖНЫЙ Г.
  Write(kPostFields, {{"", "", "", "33", "", "", "", "", "KEEP"},
                      {"", "", "МУРОМ", "33", "", "", "", "", "KEEP"},
                      {"", "", "", "", "", "", "", "", "KEEP"}});
  RunOutcome out = batch::RunCorrectPost(S());
  // The first row counts as no error although it has no name: its region code is enough, and its
  // blank code cells stay blank instead of becoming zeros.
  EXPECT_EQ(out.counters.n, 3);
  EXPECT_EQ(out.counters.e, 1);  // no code at all
  const Rows rows = Read();
  EXPECT_EQ(Utf8(rows[0]), Utf8({"", "", "", "33", "", "", "", "", "KEEP"}));
  EXPECT_EQ(Utf8(rows[1]), Utf8({"", "", "МУРОМ", "33", "0", "5", "", "", "KEEP"}));
  EXPECT_EQ(Utf8(rows[2]), Utf8({"", "", "", "", "", "", "", "", "KEEP"}));
}

TEST_F(CorrectPostTest, AMissingFieldEndsTheRunBeforeAnyRecord) {
  for (const char* missing : {"DISTRICT", "NAME", "CODREGN", "CODPNKT"}) {
    SCOPED_TRACE(missing);
    std::vector<dbf::FieldDef> fields;
    for (const auto& f : kPostFields)
      if (f.name != missing) fields.push_back(f);
    // The only value given is the index, which is the first column in all four reduced tables.
    WriteTable(path_, fields, {{"601150"}});
    op_->Reset();
    EXPECT_THROW(batch::RunCorrectPost(S()), dbf::Error);
    EXPECT_THROW(batch::RunCorrectPost2(S()), dbf::Error);
    EXPECT_TRUE(op_->messages.empty());
    EXPECT_FALSE(S().tblDBF.IsOpen());
  }
  // POST2's named target.
  Write(kPostFields, {{"601150", "", "МСТЕРА", "33"}});
  S().file.edtFNewAdres = "NOSUCH";
  EXPECT_THROW(batch::RunCorrectPost2(S()), dbf::Error);
  // Column 5 is CODTOWN; still empty, it shows that no code was stored before the exception.
  EXPECT_EQ(Read()[0][5], "");
}

TEST_F(CorrectPostTest, ARecordThatFailsToWriteIsCancelledAndTheRunGoesOn) {
  // CODDIST one digit wide: district 10 does not fit, district 2 does.
  std::vector<dbf::FieldDef> narrow = kPostFields;
  narrow[4] = NumField("CODDIST", 1);
  const Rows rows = {{"602251", "МУРОМСКОГО", "КОВАРДИЦЫ"}, {"601150", "ВЯЗНИКОВСКОГО", "МСТЕРА"}};
  Write(narrow, rows);
  RunOutcome out = batch::RunCorrectPost(S());
  Rows got = Read();
  // A record is stored whole or not at all: 33 would fit its own field, but the district code 10
  // fails and takes it along.
  EXPECT_EQ(got[0][3], "");  // the region code of the cancelled edit is not written either
  EXPECT_EQ(got[0][6], "");
  EXPECT_EQ(got[1][4], "2");
  EXPECT_EQ(out.counters.n, 2);
  // A failed write is not an error of this counter, and the record still counts as read.
  EXPECT_EQ(out.counters.e, 0);

  // The -1 in CODTOWN is a witness: it survives only if the whole edit of the first row is
  // cancelled.
  Write(narrow, {{"602251", "", "КОВАРДИЦЫ", "33", "", "-1"}, {"601150", "", "МСТЕРА", "33"}});
  batch::RunCorrectPost2(S());
  got = Read();
  EXPECT_EQ(got[0][5], "-1");
  EXPECT_EQ(got[0][7], "");
  EXPECT_EQ(got[1][6], "1");
}

TEST_F(CorrectPostTest, CommandLineRuns) {
  Write(kPostFields, {{"601150", "ВЯЗНИКОВСКОГО", "МСТЕРА", "33"}});
  CliRun r = RunCli({"run", "post", path_}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(U("1 запись (записано")), std::string::npos) << r.err;
  EXPECT_EQ(Read()[0][6], "1");
  // The table is written anew because the first run has already filled in the codes; the district
  // is now blank, so the district in the result below has to come from the classifier.
  Write(kPostFields, {{"601150", "", "МСТЕРА", "33"}});
  r = RunCli({"run", "post2", path_, "--field-target", "ADRNEW"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(U(Read()[0][7]), U("601150,ВЛАДИМИРСКАЯ ОБЛ,ВЯЗНИКОВСКИЙ Р-Н,,МСТЕРА ПГТ,,,,"));
}

}  // namespace
}  // namespace norvik::test
