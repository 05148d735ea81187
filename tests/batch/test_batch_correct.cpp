// The address runs over small tables on the sample classifier: "Коррекция", "Check DBF",
// "Correct IDX" and "Только замена", from tables of cases and for the behaviours a table
// of cases cannot show (empty tables, missing fields, stop, failing records).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch/address_runs.h"
#include "case_file.h"
#include "dbf_fixture.h"
#include "sample_db.h"
#include "sample_table_test.h"
#include "test_check_util.h"
#include "wordindex/wordindex.h"

namespace norvik::test {
namespace {

// Splits a case field of records separated by ¦ (cp1251 0xA6).
std::vector<std::string> Records(const std::string& field) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t bar = field.find('\xA6', start);
    out.push_back(field.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return out;
    start = bar + 1;
  }
}

class BatchCorrect : public SampleTableTest {
 protected:
  BatchCorrect() : SampleTableTest("batch-correct") {}
  void SetUp() override {
    SampleTableTest::SetUp();
    S().Log().FLogEnabled = true;
    S().FTraceToMemo = true;
  }
  // The address table of the runs: source, target and mark.
  void WriteAddresses(const std::vector<std::string>& sources) {
    Rows rows;
    for (const std::string& s : sources) rows.push_back({s, "СТАРОЕ", "7"});
    WriteTable(path_, {CharField("ADRFACT", 120), CharField("ADRNEW", 200), NumField("MARK", 2)},
               rows);
  }
  RecordingOperator& Op() { return *op_; }
  // Runs the cases of one run of batch_correct_runs.txt as one table.
  void RunCases(const std::string& run, batch::RunOutcome (*fn)(Session&));
};

void BatchCorrect::RunCases(const std::string& run, batch::RunOutcome (*fn)(Session&)) {
  Session& s = S();
  RecordingOperator& op = Op();
  const std::string& path = path_;
  std::vector<Case> cases;
  for (const Case& c : LoadCases("batch/batch_correct_runs.txt"))
    if (c[0] == run) cases.push_back(c);
  ASSERT_FALSE(cases.empty()) << run;
  std::vector<std::string> sources;
  int errors = 0, written = 0;
  for (const Case& c : cases) {
    sources.push_back(c[1]);
    errors += c[4] == "1";
    written += c[2] != "СТАРОЕ" || c[3] != "7";  // a record left alone keeps both
  }
  Rows rows;
  for (const std::string& src : sources) rows.push_back({src, "СТАРОЕ", "7"});
  WriteTable(path, {CharField("ADRFACT", 120), CharField("ADRNEW", 200), NumField("MARK", 2)},
             rows);
  batch::RunOutcome out = fn(s);
  ASSERT_TRUE(out.confirmed);
  EXPECT_FALSE(out.stopped);
  EXPECT_EQ(out.counters.n, int64_t(cases.size()));
  EXPECT_EQ(out.counters.e, errors);
  const std::string end = std::to_string(cases.size()) + " записей с " + std::to_string(errors) +
                          " ошибками (записано " + std::to_string(written) +
                          ", сбоев 0, осталось 0)";
  EXPECT_EQ(U(out.end_message), U(end));
  EXPECT_EQ(op.messages, std::vector<std::string>{end});  // no record failed
  Rows after = ReadTable(path);
  ASSERT_EQ(after.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].where());
    std::string source = cases[i][1];
    source.erase(source.find_last_not_of(' ') + 1);  // read back without trailing blanks
    EXPECT_EQ(U(after[i][0]), U(source)) << "the source is never written";
    EXPECT_EQ(U(after[i][1]), U(cases[i][2]));
    EXPECT_EQ(after[i][2], cases[i][3]);
  }
  EXPECT_FALSE(s.tblDBF.IsOpen());
}

TEST_F(BatchCorrect, CorrectWithContextEngine) {
  RunCases("context", &batch::RunCorrectDB);
  // The prompt, the log and trace switched off, the end message and the timing line.
  EXPECT_EQ(U(Op().questions.at(0)),
            U("Начать коррекцию адресов в поле \"ADRFACT\" таблицы " + path_ + "?"));
  EXPECT_FALSE(S().Log().FLogEnabled);
  EXPECT_FALSE(S().FTraceToMemo);
  ASSERT_EQ(Op().memo.size(), 2u);
  EXPECT_EQ(Op().memo[0], Op().messages.at(0));
  EXPECT_EQ(Op().memo[1].rfind("  Затрачено 00.", 0), 0u) << U(Op().memo[1]);
  EXPECT_EQ(Op().record_count_shown, 8);
}

TEST_F(BatchCorrect, CorrectWithFreeTextEngine) {
  S().file.chkUseInfo = false;
  RunCases("free", &batch::RunCorrectDB);
}

// With "контекст" and "New" both checked the context engine is used.
TEST_F(BatchCorrect, CorrectWithContextAndNewUsesTheContextEngine) {
  S().file.chkNew = true;
  RunCases("context", &batch::RunCorrectDB);
}

TEST_F(BatchCorrect, CheckDbf) {
  RunCases("check", &batch::RunCheckDB);
  EXPECT_EQ(U(Op().questions.at(0)), U("Начать проверку адресов в таблице " + path_ + "?"));
  EXPECT_FALSE(S().Log().FLogEnabled);
  EXPECT_TRUE(S().FTraceToMemo);  // only Коррекция switches the trace off
  EXPECT_TRUE(Op().memo.empty());
}

// Each record is corrected on its own: no context carries over from the record before.
TEST_F(BatchCorrect, CorrectClearsTheContextForEveryRecord) {
  WriteAddresses({"ЛЕНИНА УЛ"});
  batch::RunCorrectDB(S());
  const std::string alone = ReadTable(path_).at(0).at(1);
  WriteAddresses({"муром г,ленина ул", "ЛЕНИНА УЛ"});
  batch::RunCorrectDB(S());
  EXPECT_EQ(U(ReadTable(path_).at(1).at(1)), U(alone));
}

// The word-index engine when "New" is checked without "контекст".
TEST_F(BatchCorrect, CorrectWithWordIndexEngine) {
  S().file.chkUseInfo = false;
  S().file.chkNew = true;
  WriteAddresses({"муром г,ленина ул"});
  batch::RunOutcome out = batch::RunCorrectDB(S());
  EXPECT_EQ(out.counters.n, 1);
  Rows after = ReadTable(path_);
  EXPECT_EQ(U(after[0][1]), U(",602267,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,ЛЕНИНА УЛ,,,"));
  EXPECT_EQ(after[0][2], "0");
}

TEST_F(BatchCorrect, CorrectFindAndReplaceBeforeTheEngine) {
  S().file.chkReplace = true;
  S().file.edtFind = "ЛЕНИНА";
  S().file.edtReplace = "НЕБЫВАЛАЯ";
  WriteAddresses({"МУРОМ Г,ЛЕНИНА УЛ"});
  batch::RunCorrectDB(S());
  EXPECT_EQ(U(ReadTable(path_).at(0).at(1)), U(",МУРОМ Г,НЕБЫВАЛАЯ УЛ"));
}

TEST_F(BatchCorrect, EmptyTables) {
  WriteAddresses({});
  batch::RunOutcome out = batch::RunCorrectDB(S());
  EXPECT_EQ(U(out.end_message), U("0 записей с 0 ошибками (записано 0, сбоев 0, осталось 0)"));
  ASSERT_EQ(Op().memo.size(), 2u);
  EXPECT_EQ(U(Op().memo[0]), U("0 записей с 0 ошибками (записано 0, сбоев 0, осталось 0)"));
  for (auto fn : {&batch::RunCheckDB, &batch::RunReplaceOnly}) {
    Op().Reset();
    out = fn(S());
    EXPECT_EQ(out.counters.n, 0);
    EXPECT_EQ(Op().messages.size(), 1u);
  }
  S().tblDBF.Close();  // the replace-only run leaves it open
  WriteTable(path_, {NumField("IDX", 6), CharField("ADDRESS", 60), NumField("IDXNEW", 6)}, {});
  out = batch::RunCorrectIDX(S());
  EXPECT_EQ(U(out.end_message), U("0 записей с 0 ошибками (записано 0, сбоев 0, осталось 0)"));
}

// A field the run cannot do without refuses the run with the table layer's error before
// the question and before its first record; the clean-up still closes the table.
TEST_F(BatchCorrect, MissingRequiredFieldEndsTheRunBeforeTheFirstRecord) {
  struct Missing {
    std::string FileSettings::*field;
    batch::RunOutcome (*fn)(Session&);
    bool index_table;
  } missing[] = {
      {&FileSettings::edtFAdres, &batch::RunCorrectDB, false},
      {&FileSettings::edtFNewAdres, &batch::RunCorrectDB, false},
      {&FileSettings::edtFErrCount, &batch::RunCorrectDB, false},
      {&FileSettings::edtFNewAdres, &batch::RunCheckDB, false},
      {&FileSettings::edtFAdres, &batch::RunReplaceOnly, false},
      {&FileSettings::edtIDXF, &batch::RunCorrectIDX, true},
      {&FileSettings::edtADRF, &batch::RunCorrectIDX, true},
      {&FileSettings::edtIDXCF, &batch::RunCorrectIDX, true},
  };
  for (const Missing& m : missing) {
    Op().Reset();
    S().file = FileSettings{};
    S().file.fedtDBF = path_;
    if (m.index_table)
      WriteTable(path_, {NumField("IDX", 6), CharField("ADDRESS", 60), NumField("IDXNEW", 6)},
                 {{"0", "муром г ленина ул", "9"}});
    else
      WriteAddresses({"муром г,ленина ул"});
    const Rows before = ReadTable(path_);
    S().file.*m.field = "NOSUCH";
    SCOPED_TRACE(U(Op().questions.empty() ? "" : Op().questions[0]));
    try {
      m.fn(S());
      ADD_FAILURE() << "the run went on without its field";
    } catch (const dbf::Error& e) {
      EXPECT_NE(std::string(e.what()).find("NOSUCH"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(Op().questions.empty());  // refused before the question
    EXPECT_TRUE(Op().messages.empty());  // no end message
    // The clean-up: the replace-only run leaves the table open, the others close it.
    EXPECT_EQ(S().tblDBF.IsOpen(), m.fn == &batch::RunReplaceOnly);
    S().tblDBF.Close();
    EXPECT_EQ(ReadTable(path_), before);
  }
}

// The replace-only run needs its source field by name: an empty name is no field.
TEST_F(BatchCorrect, ReplaceOnlyWantsTheSourceFieldByName) {
  WriteAddresses({"1 квартал, д 5"});
  S().file.edtFAdres.clear();
  EXPECT_THROW(batch::RunReplaceOnly(S()), dbf::Error);
  S().tblDBF.Close();  // the replace-only run leaves it open (and locked)
  EXPECT_EQ(ReadTable(path_).at(0).at(0), "1 квартал, д 5");
}

// Without an error-mark field nothing but the target is written; without a target field
// the result goes back into the source field; without a source name the first field is it.
TEST_F(BatchCorrect, OptionalFieldRoles) {
  WriteAddresses({"муром г,ленина ул"});
  S().file.edtFErrCount.clear();
  batch::RunCorrectDB(S());
  EXPECT_EQ(ReadTable(path_).at(0).at(2), "7");
  S().file.edtFAdres.clear();
  S().file.edtFNewAdres.clear();
  batch::RunCorrectDB(S());
  EXPECT_EQ(U(ReadTable(path_).at(0).at(0)), U(",602267,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,ЛЕНИНА УЛ,,,"));
}

// Stop: the record in hand is finished, the loop ends at the next test, the end message
// and the clean-up still happen.
TEST_F(BatchCorrect, StopFinishesTheRecordInHand) {
  WriteAddresses(std::vector<std::string>(6, "муром г,ленина ул"));
  Op().stop_at_progress = 2;  // before the 3rd record
  batch::RunOutcome out = batch::RunCorrectDB(S());
  EXPECT_TRUE(out.stopped);
  EXPECT_EQ(out.counters.n, 3);
  Rows after = ReadTable(path_);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(after[i][2], i < 3 ? "0" : "7") << i;
  EXPECT_EQ(U(Op().messages.at(0)), U("3 записи с 0 ошибками (записано 3, сбоев 0, осталось 3)"));
  EXPECT_EQ(Op().memo.size(), 2u);
  EXPECT_FALSE(S().tblDBF.IsOpen());
}

// A record whose write fails is cancelled (its mark is not written either), the run goes
// on with the next one, and the operator learns how many records were cancelled.
TEST_F(BatchCorrect, AFailingRecordIsCancelledAndTheRunGoesOn) {
  // The classifier's text of nothing is empty and fits a numeric target; any other does not.
  WriteTable(path_, {CharField("ADRFACT", 120), NumField("ADRNEW", 6), NumField("MARK", 2)},
             {{"муром г,ленина ул", "1", "7"},
              {"МУРОМ Г ПРОЛЕТТАРСКАЯ УЛ 96-89", "2", "7"},
              {"муром г,ленина ул", "3", "7"}});
  batch::RunOutcome out = batch::RunCheckDB(S());
  EXPECT_EQ(out.counters.n, 3);
  EXPECT_EQ(out.counters.e, 1);
  EXPECT_EQ(ReadTable(path_), (Rows{{"муром г,ленина ул", "1", "7"},
                                    {"МУРОМ Г ПРОЛЕТТАРСКАЯ УЛ 96-89", "", "1"},
                                    {"муром г,ленина ул", "3", "7"}}));
  ASSERT_EQ(Op().messages.size(), 2u);
  EXPECT_EQ(U(Op().messages[0]), U("3 записи с 1 ошибкой (записано 1, сбоев 2, осталось 0)"));
  EXPECT_EQ(U(Op().messages[1]).rfind(U("Из-за сбоя не обработано записей: 2 (первый сбой: "), 0),
            0u)
      << U(Op().messages[1]);
  // Коррекция: a text of nothing but punctuation names no object (an error, mark 1) and
  // its text is blank in the numeric target; an address gives a text the numeric target
  // cannot hold.
  WriteTable(path_, {CharField("ADRFACT", 120), NumField("ADRNEW", 6), NumField("MARK", 2)},
             {{",", "1", "7"}, {"муром г,ленина ул", "2", "7"}, {".", "3", "7"}});
  Op().Reset();
  out = batch::RunCorrectDB(S());
  EXPECT_EQ(out.counters.n, 3);
  EXPECT_FALSE(out.stopped);
  EXPECT_EQ(ReadTable(path_),
            (Rows{{",", "", "1"}, {"муром г,ленина ул", "2", "7"}, {".", "", "1"}}));
  ASSERT_EQ(Op().messages.size(), 2u);
  EXPECT_EQ(U(Op().messages[0]), U("3 записи с 2 ошибками (записано 2, сбоев 1, осталось 0)"));
  EXPECT_EQ(U(Op().messages[1]).rfind(U("Из-за сбоя не обработано записей: 1 "), 0), 0u);
}

// --- Correct IDX.

TEST_F(BatchCorrect, CorrectIdx) {
  std::vector<Case> cases = LoadCases("batch/batch_correct_idx.txt");
  Rows rows;
  for (const Case& c : cases) rows.push_back({c[0], c[1], "9"});
  WriteTable(path_, {NumField("IDX", 7), CharField("ADDRESS", 100), NumField("IDXNEW", 6)}, rows);
  batch::RunOutcome out = batch::RunCorrectIDX(S());
  EXPECT_EQ(out.counters.n, int64_t(cases.size()));
  EXPECT_EQ(out.counters.e, 1);  // ЖУК ЖУК
  Rows after = ReadTable(path_);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].where());
    EXPECT_EQ(after[i][0], cases[i][0]);
    EXPECT_EQ(U(after[i][1]), U(cases[i][1]));
    EXPECT_EQ(after[i][2], cases[i][2]);
  }
  EXPECT_EQ(U(Op().questions.at(0)),
            U("Начать коррекцию адреса из полей \"IDX\" и \"ADDRESS\" с результатом в поле "
              "\"IDXNEW\" ?"));
  EXPECT_FALSE(S().Log().FLogEnabled);
}

TEST_F(BatchCorrect, CorrectIdxSeventhCharacterRule) {
  EXPECT_EQ(batch::OldIndexPrefix(0), "");
  EXPECT_EQ(batch::OldIndexPrefix(100000), "");
  EXPECT_EQ(batch::OldIndexPrefix(100001), "100001");
  EXPECT_EQ(batch::OldIndexPrefix(1234567), "123456");
  for (const Case& c : LoadCases("batch/batch_correct_idx_rule.txt")) {
    SCOPED_TRACE(c.where());
    if (c[1] == "throws") {
      EXPECT_THROW(batch::NewIndexOf(c[0]), std::invalid_argument);
      continue;
    }
    std::optional<int64_t> v = batch::NewIndexOf(c[0]);
    if (c[1] == "-")
      EXPECT_FALSE(v.has_value()) << *v;
    else
      EXPECT_EQ(v, std::stoll(c[1]));
  }
}

// An old index that cannot be read as a number ends the run (outside the wrapper): the
// records before it keep their new index, the ones after it are not reached.
TEST_F(BatchCorrect, CorrectIdxUnreadableOldIndexEndsTheRun) {
  WriteTable(path_, {CharField("IDX", 7), CharField("ADDRESS", 100), NumField("IDXNEW", 6)},
             {{"0", "муром г ленина ул", "9"},
              {"ИНДЕКС", "муром г ленина ул", "9"},
              {"0", "муром г ленина ул", "9"}});
  EXPECT_THROW(batch::RunCorrectIDX(S()), dbf::Error);
  Rows after = ReadTable(path_);
  EXPECT_EQ(after[0][2], "602267");
  EXPECT_EQ(after[1][2], "9");
  EXPECT_EQ(after[2][2], "9");
  // How far it got: the record in hand and the one after it are left.
  ASSERT_EQ(Op().messages.size(), 1u);
  EXPECT_EQ(U(Op().messages[0]), U("2 записи с 0 ошибками (записано 1, сбоев 0, осталось 2)"));
  EXPECT_FALSE(S().tblDBF.IsOpen());
}

// --- Только замена.

TEST_F(BatchCorrect, ReplaceOnly) {
  for (const Case& c : LoadCases("batch/batch_correct_replace.txt")) {
    SCOPED_TRACE(c.where());
    Op().Reset();
    S().file.edtFind = c[1];
    S().file.edtReplace = c[2];
    S().file.chkFromStart = c[3] == "1";
    Rows rows;
    for (const std::string& r : Records(c[4])) rows.push_back({r});
    WriteTable(path_, {c[0] == "N3" ? NumField("ADRFACT", 3) : CharField("ADRFACT", 40)}, rows);
    batch::RunOutcome out = batch::RunReplaceOnly(S());
    EXPECT_EQ(out.counters.n, int64_t(rows.size()));
    // The table stays open on its first record; no classifier work.
    EXPECT_TRUE(S().tblDBF.IsOpen());
    EXPECT_EQ(S().tblDBF.RecNo(), 1);
    S().tblDBF.Close();
    std::vector<std::string> after;
    for (const auto& r : ReadTable(path_)) after.push_back(r[0]);
    std::vector<std::string> want = Records(c[5]);
    ASSERT_EQ(after.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(U(after[i]), U(want[i])) << i;
    ASSERT_FALSE(Op().messages.empty());
    EXPECT_EQ(U(Op().messages[0]), U(c[6]));
  }
}

TEST_F(BatchCorrect, ReplaceOnlyPromptAndProgress) {
  WriteAddresses(std::vector<std::string>(25, "1 квартал, д 5"));
  S().file.edtFind = " квартал,";
  batch::RunReplaceOnly(S());
  EXPECT_EQ(U(Op().questions.at(0)),
            U("Начать замену строки \" КВАРТАЛ,\" на строку \"-Й КВАРТАЛ,\" в поле \"ADRFACT\" "
              "таблицы " +
              path_ + "?"));
  // Every tenth record, counted first: replacements/visited.
  EXPECT_EQ(Op().progress, (std::vector<std::string>{"9/10", "19/20", "25/25"}));
  EXPECT_EQ(U(Op().messages.at(0)), U("25 замен (записано 25, сбоев 0, осталось 0)"));
  EXPECT_TRUE(S().Log().FLogEnabled);  // the log is not switched off
}

}  // namespace
}  // namespace norvik::test
