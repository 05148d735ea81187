// The common shape of a table run, with a run body of the test's own that needs no
// classifier: confirmation, progress points, stop, the per-record wrapper, clean-up.
#include <gtest/gtest.h>

#include <stdexcept>

#include "batch/directory_common.h"
#include "batch/open_table.h"
#include "batch/run_frame.h"
#include "case_file.h"
#include "dbf_fixture.h"
#include "sample_db.h"

namespace norvik::test {
namespace {

using batch::RunCounters;
using batch::RunShape;

// Writes the record's number into OUT; fails (inside the wrapper) on records whose text
// is "FAIL", after the edit has begun; throws outside the wrapper on "FATAL"; fails to
// write the file (as on a full disk) on "FULL".
class NumberingBody : public batch::RunBody {
 public:
  std::string required = "SRC";
  void Resolve(Session&, dbf::Table& t) override {
    src_ = t.FieldByName(required);
    out_ = t.FieldByName("OUT");
  }
  void Record(Session&, dbf::Table& t, RunCounters& c) override {
    std::string text = batch::PrepareText(*src_);
    if (text.empty()) return;
    if (text == "FATAL") throw std::runtime_error("fatal record");
    batch::Guarded(t, c, [&] {
      t.Edit();
      out_->SetInteger(c.n);
      if (text == "FAIL") throw std::runtime_error("record fails");
      if (text == "FULL") throw dbf::WriteError("no space left");
      t.Post();
      ++c.p;
    });
  }
  std::string EndMessage(const RunCounters& c) override {
    return std::to_string(c.n) + " / " + std::to_string(c.p);
  }

 private:
  std::optional<dbf::Field> src_, out_;
};

// Reads every record, writes nothing.
class ReadingBody : public batch::RunBody {
 public:
  void Resolve(Session&, dbf::Table& t) override { src_ = t.FieldByName("SRC"); }
  void Record(Session&, dbf::Table& t, RunCounters& c) override {
    EXPECT_TRUE(t.ReadOnly());
    src_->AsString();
  }
  std::string EndMessage(const RunCounters& c) override { return std::to_string(c.n); }

 private:
  std::optional<dbf::Field> src_;
};

class RunFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = TempTablePath("frame");
    session_ = std::make_unique<Session>(op_, path_ + ".ini");
    session_->file.fedtDBF = path_;
  }
  void TearDown() override {
    session_.reset();
    std::filesystem::remove(path_);
    std::filesystem::remove(path_ + ".ini");
  }
  void Write(const Rows& rows) {
    WriteTable(path_, {CharField("SRC", 20), NumField("OUT", 5)}, rows);
  }
  std::vector<std::string> Out() {
    std::vector<std::string> v;
    for (auto& r : ReadTable(path_)) v.push_back(r[1]);
    return v;
  }
  static RunShape Shape(int period, bool count_first) {
    RunShape sh;
    sh.prompt = "go?";
    sh.uses_classifier = false;
    sh.period = period;
    sh.count_first = count_first;
    sh.shown = batch::ProgressCounter::kProcessed;
    sh.end_message_to_memo = true;
    sh.timing_line = true;
    return sh;
  }
  RecordingOperator op_;
  std::unique_ptr<Session> session_;
  std::string path_;
};

TEST_F(RunFrame, DeclinedPromptDoesNothing) {
  Write({{"a"}});
  op_.answer = false;
  NumberingBody body;
  auto out = batch::ExecuteRun(*session_, Shape(2, false), body);
  EXPECT_FALSE(out.confirmed);
  EXPECT_EQ(op_.questions, std::vector<std::string>{"go?"});
  EXPECT_TRUE(op_.messages.empty());
  EXPECT_FALSE(session_->tblDBF.IsOpen());
  EXPECT_EQ(Out(), std::vector<std::string>{""});
}

TEST_F(RunFrame, WalksEveryRecordWithProgressPointsAndCleanUp) {
  Write({{"a"}, {""}, {"b"}, {"c"}, {"d"}});
  NumberingBody body;
  auto out = batch::ExecuteRun(*session_, Shape(2, false), body);
  ASSERT_TRUE(out.confirmed);
  EXPECT_FALSE(out.stopped);
  EXPECT_EQ(out.counters.n, 5);
  EXPECT_EQ(out.counters.p, 4);  // the empty record is visited, not processed
  EXPECT_EQ(Out(), (std::vector<std::string>{"1", "", "3", "4", "5"}));
  // Period 2, before: the 1st, 3rd and 5th record show B = 0, 2, 4; then the final count.
  EXPECT_EQ(op_.progress, (std::vector<std::string>{"0/0", "1/2", "3/4", "4/5"}));
  EXPECT_EQ(op_.messages, std::vector<std::string>{"5 / 4 (записано 4, сбоев 0, осталось 0)"});
  ASSERT_EQ(op_.memo.size(), 2u);
  EXPECT_EQ(op_.memo[0], "5 / 4 (записано 4, сбоев 0, осталось 0)");
  EXPECT_EQ(op_.memo[1].rfind("  Затрачено 00.00.", 0), 0u) << op_.memo[1];
  EXPECT_FALSE(session_->tblDBF.IsOpen());
}

TEST_F(RunFrame, CountedFirstProgressEveryTenth) {
  Rows rows(25, {"x"});
  Write(rows);
  NumberingBody body;
  batch::ExecuteRun(*session_, Shape(10, true), body);
  EXPECT_EQ(op_.progress, (std::vector<std::string>{"9/10", "19/20", "25/25"}));
}

TEST_F(RunFrame, AFailingRecordIsCancelledCountedAndReportedAndTheRunGoesOn) {
  Write({{"a"}, {"FAIL"}, {"b"}, {"FAIL"}});
  NumberingBody body;
  auto out = batch::ExecuteRun(*session_, Shape(2, false), body);
  EXPECT_EQ(out.counters.n, 4);
  EXPECT_EQ(out.counters.p, 2);
  EXPECT_EQ(out.counters.failed, 2);
  EXPECT_EQ(Out(), (std::vector<std::string>{"1", "", "3", ""}));
  EXPECT_EQ(op_.messages, (std::vector<std::string>{
                              "4 / 2 (записано 2, сбоев 2, осталось 0)",
                              "Из-за сбоя не обработано записей: 2 (первый сбой: record fails)"}));
}

// A file that cannot be written ends the run at the record in hand, which keeps its old
// contents: the end message tells how far it got, no timing line follows, the error goes
// on to the caller after the clean-up.
TEST_F(RunFrame, AWriteFailureEndsTheRunAndTellsWhatIsLeft) {
  Write({{"a"}, {"b"}, {"FULL"}, {"c"}, {"d"}});
  NumberingBody body;
  EXPECT_THROW(batch::ExecuteRun(*session_, Shape(2, false), body), dbf::WriteError);
  EXPECT_EQ(Out(), (std::vector<std::string>{"1", "2", "", "", ""}));
  EXPECT_EQ(op_.messages, std::vector<std::string>{"3 / 2 (записано 2, сбоев 0, осталось 3)"});
  EXPECT_EQ(op_.memo, std::vector<std::string>{"3 / 2 (записано 2, сбоев 0, осталось 3)"});
  EXPECT_FALSE(session_->tblDBF.IsOpen());
}

TEST_F(RunFrame, StopFinishesTheRecordInHandThenEndsWithMessageAndCleanUp) {
  Write(Rows(10, {"x"}));
  op_.stop_at_progress = 2;  // the progress point before the 3rd record asks to stop
  NumberingBody body;
  auto out = batch::ExecuteRun(*session_, Shape(2, false), body);
  EXPECT_TRUE(out.stopped);
  EXPECT_EQ(out.counters.n, 3);
  EXPECT_EQ(Out(), (std::vector<std::string>{"1", "2", "3", "", "", "", "", "", "", ""}));
  EXPECT_EQ(op_.messages, std::vector<std::string>{"3 / 3 (записано 3, сбоев 0, осталось 7)"});
  EXPECT_FALSE(session_->tblDBF.IsOpen());
  // The next run starts with the stop request cleared.
  op_.Reset();
  auto again = batch::ExecuteRun(*session_, Shape(2, false), body);
  EXPECT_FALSE(again.stopped);
  EXPECT_EQ(again.counters.n, 10);
}

TEST_F(RunFrame, StopIgnoredByRunsThatDoNotHonourIt) {
  Write(Rows(6, {"x"}));
  op_.stop_at_progress = 1;
  NumberingBody body;
  RunShape sh = Shape(2, false);
  sh.honours_stop = false;
  auto out = batch::ExecuteRun(*session_, sh, body);
  EXPECT_FALSE(out.stopped);
  EXPECT_EQ(out.counters.n, 6);
}

// The table is checked before the operator is asked: a missing field refuses the run with
// no question, no end message and no timing line.
TEST_F(RunFrame, MissingRequiredFieldRefusesBeforeTheQuestion) {
  Write({{"a"}});
  NumberingBody body;
  body.required = "NOSUCH";
  EXPECT_THROW(batch::ExecuteRun(*session_, Shape(2, false), body), dbf::Error);
  EXPECT_TRUE(op_.questions.empty());
  EXPECT_TRUE(op_.messages.empty());
  EXPECT_TRUE(op_.memo.empty());
  EXPECT_FALSE(session_->tblDBF.IsOpen());
  EXPECT_EQ(Out(), std::vector<std::string>{""});
}

// A table another holds is refused before the question, and nothing is written; a run
// that only reads shares it with other readers.
TEST_F(RunFrame, ATableInUseIsRefusedAtOnce) {
  Write({{"a"}});
  NumberingBody body;
  {
    dbf::Table other;
    other.Open(path_, dbf::CodePage::k866, /*read_only=*/true);
    try {
      batch::ExecuteRun(*session_, Shape(2, false), body);
      ADD_FAILURE() << "not refused";
    } catch (const dbf::TableBusy& e) {
      EXPECT_EQ(std::string(e.what()), path_ + ": таблица занята другой программой");
    }
    EXPECT_TRUE(op_.questions.empty());
    EXPECT_FALSE(session_->tblDBF.IsOpen());
    RunShape reading = Shape(2, false);
    reading.writes = false;
    ReadingBody reader;
    auto out = batch::ExecuteRun(*session_, reading, reader);
    EXPECT_EQ(out.counters.n, 1);
  }
  EXPECT_EQ(Out(), std::vector<std::string>{""});
}

TEST_F(RunFrame, FailureOutsideTheWrapperEndsTheRunKeepingWhatWasWritten) {
  Write({{"a"}, {"FATAL"}, {"b"}});
  NumberingBody body;
  EXPECT_THROW(batch::ExecuteRun(*session_, Shape(2, false), body), std::runtime_error);
  EXPECT_EQ(Out(), (std::vector<std::string>{"1", "", ""}));
  EXPECT_FALSE(session_->tblDBF.IsOpen());
}

TEST_F(RunFrame, MissingTableIsReportedAndStaysClosed) {
  NumberingBody body;
  EXPECT_THROW(batch::ExecuteRun(*session_, Shape(2, false), body), dbf::Error);
  EXPECT_FALSE(session_->tblDBF.IsOpen());
}

TEST_F(RunFrame, EmptyTableRunsNoRecord) {
  Write({});
  NumberingBody body;
  auto out = batch::ExecuteRun(*session_, Shape(2, false), body);
  EXPECT_EQ(out.counters.n, 0);
  EXPECT_EQ(op_.messages, std::vector<std::string>{"0 / 0 (записано 0, сбоев 0, осталось 0)"});
}

TEST_F(RunFrame, TableEndRewindKeepsTheTableOpenAtItsFirstRecord) {
  Write({{"a"}, {"b"}});
  NumberingBody body;
  RunShape sh = Shape(2, false);
  sh.table_end = batch::TableEnd::kFirstRecord;
  batch::ExecuteRun(*session_, sh, body);
  ASSERT_TRUE(session_->tblDBF.IsOpen());
  EXPECT_EQ(session_->tblDBF.RecNo(), 1);
}

TEST(RunFrameText, TimingLine) {
  EXPECT_EQ(batch::TimingLine(3 * 60000 + 27415), "  Затрачено 00.03.27:415");
  EXPECT_EQ(batch::TimingLine(0), "  Затрачено 00.00.00:000");
  EXPECT_EQ(batch::TimingLine(25 * 3600000LL + 5), "  Затрачено 25.00.00:005");
}

TEST(RunFrameText, FindReplaceFirstOccurrenceOnly) {
  EXPECT_EQ(batch::ApplyFindReplace(true, " КВАРТАЛ,", "-Й КВАРТАЛ,", "1 КВАРТАЛ, 2 КВАРТАЛ,"),
            "1-Й КВАРТАЛ, 2 КВАРТАЛ,");
  EXPECT_EQ(batch::ApplyFindReplace(false, "A", "B", "A"), "A");
  EXPECT_EQ(batch::ApplyFindReplace(true, "", "B", "A"), "A");
  EXPECT_EQ(batch::ApplyFindReplace(true, "Z", "B", "A"), "A");
}

TEST(RunFrameText, LeadingComma) {
  EXPECT_EQ(batch::WithLeadingComma("601900,X"), ",601900,X");
  EXPECT_EQ(batch::WithLeadingComma(",X"), ",X");
  EXPECT_EQ(batch::WithLeadingComma(""), "");
}

TEST(RunFrameFields, DoubleClickAssignsTheFieldsAfterTheChosenOne) {
  std::vector<std::string> names = {"ID", "ADR", "R", "D", "T", "P", "S", "H", "C", "F"};
  FileSettings f;
  batch::AssignPartFieldsAfter(f, names, 2);
  EXPECT_EQ(f.edtFDIST, "D");
  EXPECT_EQ(f.edtFFLAT, "F");
  FileSettings g;
  batch::AssignPartFieldsAfter(g, names, int(names.size()) - 3);  // third from last
  EXPECT_EQ(g.edtFDIST, "C");
  EXPECT_EQ(g.edtFTOWN, "F");
  EXPECT_EQ(g.edtFPNKT, "FPNKT");
  FileSettings h;
  batch::AssignPartFieldsAfter(h, names, -1);  // typed: the first seven names
  EXPECT_EQ(h.edtFDIST, "ID");
  EXPECT_EQ(h.edtFFLAT, "S");
}

// The grid opens a table to write it, or only to read it while another program reads it
// too; a run that writes then finds it in use.
TEST_F(RunFrame, TheGridReadsATableAnotherProgramReads) {
  Write({{"a"}});
  batch::OpenDbf(*session_);
  EXPECT_FALSE(session_->tblDBF.ReadOnly());
  session_->tblDBF.Close();
  dbf::Table other;
  other.Open(path_, dbf::CodePage::k866, /*read_only=*/true);
  batch::OpenDbf(*session_);
  EXPECT_TRUE(session_->tblDBF.ReadOnly());
  NumberingBody body;
  EXPECT_THROW(batch::ExecuteRun(*session_, Shape(2, false), body), dbf::TableBusy);
  EXPECT_TRUE(op_.questions.empty());
  other.Close();
  EXPECT_EQ(batch::ExecuteRun(*session_, Shape(2, false), body).counters.n, 1);
  EXPECT_EQ(Out(), std::vector<std::string>{"1"});
}

TEST_F(RunFrame, OpeningCapsDisplayWidthsAndTellsTheFieldNames) {
  WriteTable(path_, {CharField("WIDE", 200), CharField("NARROW", 10)}, {{"x"}});
  batch::OpenDbf(*session_);
  EXPECT_EQ(session_->tblDBF.Fields()[0].display_width, 100);
  EXPECT_EQ(session_->tblDBF.Fields()[1].display_width, 10);
  EXPECT_EQ(op_.table_fields, (std::vector<std::string>{"WIDE", "NARROW"}));
  session_->tblDBF.Close();
}

// Each run's end message gives its counts in the forms Russian gives the numbers.
TEST(EndMessages, CountsTakeTheirRussianForms) {
  const std::vector<Case> cases = LoadCases("batch/end_message_counts.txt");
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    batch::RunCounters k;
    k.n = std::stoll(c[1]);
    k.e = std::stoll(c[2]);
    k.p = std::stoll(c[3]);
    k.r = std::stoll(c[4]);
    const std::string run = c[0];
    const std::string got = run == "errors"      ? batch::ErrorsEndMessage(k)
                            : run == "replace"   ? batch::ReplacementsEndMessage(k)
                            : run == "directory" ? batch::directory::ProcessedOfVisited(k)
                            : run == "split"     ? batch::VisitedProcessedEndMessage(k)
                                                 : batch::RecordsEndMessage(k);
    EXPECT_EQ(Cp1251ToUtf8(got), Cp1251ToUtf8(c[5])) << c.where();
  }
}

}  // namespace
}  // namespace norvik::test
