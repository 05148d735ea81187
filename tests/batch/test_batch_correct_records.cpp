// The commands on the current record of the table: F2 (correct into the result box), F3
// (check the result box), F4 (the result box into the target field, not posted), F5 (the
// source text into the result box) and "Найти", on the sample classifier.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/record_commands.h"
#include "dbf_fixture.h"
#include "sample_db.h"
#include "sample_table_test.h"
#include "test_check_util.h"

namespace norvik::test {
namespace {

using batch::RecordBoxes;

class RecordCommands : public SampleTableTest {
 protected:
  RecordCommands() : SampleTableTest("record-commands") {}
  // Opens a table of ADRFACT and ADRNEW with the sources given, on its first record.
  dbf::Table& Open(const std::vector<std::string>& sources) {
    Rows rows;
    for (const std::string& s : sources) rows.push_back({s, "СТАРОЕ"});
    WriteTable(path_, {CharField("ADRFACT", 100), CharField("ADRNEW", 100)}, rows);
    S().tblDBF.Open(path_);
    return S().tblDBF;
  }
  std::vector<std::string> Targets() {
    std::vector<std::string> v;
    for (const auto& r : PeekTable(path_)) v.push_back(r[1]);  // the session holds it
    return v;
  }
};

// F2 takes the text as stored (the engine upper-cases it itself) and adds the comma;
// nothing is written to the table.
TEST_F(RecordCommands, F2CorrectsTheSourceIntoTheResultBox) {
  dbf::Table& t = Open({"А", "муром г ленина ул"});
  t.Next();
  RecordBoxes b;
  ASSERT_TRUE(batch::RecordKey(S(), b, 2));
  EXPECT_EQ(U(b.edtResult), U(",МУРОМ Г,ЛЕНИНА УЛ"));
  EXPECT_FALSE(t.Editing());
  EXPECT_EQ(Targets(), (std::vector<std::string>{"СТАРОЕ", "СТАРОЕ"}));
}

// F3 checks the result box and shows the classifier's text of what it found.
TEST_F(RecordCommands, F3ChecksTheResultBox) {
  RecordBoxes b;
  b.edtResult = ",МУРОМ Г,ЛЕНИНА УЛ";
  ASSERT_TRUE(batch::RecordKey(S(), b, 3));  // needs no table
  EXPECT_EQ(U(b.edtResult), U(",602267,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,ЛЕНИНА УЛ,,,"));
  // An empty box checks the empty text: nothing found, nothing shown.
  b.edtResult.clear();
  batch::CheckAdr1(S(), b);
  EXPECT_EQ(b.edtResult, "");
}

TEST_F(RecordCommands, F5CopiesTheSourceAsStored) {
  Open({"муром г ленина ул"});
  RecordBoxes b;
  ASSERT_TRUE(batch::RecordKey(S(), b, 5));
  EXPECT_EQ(U(b.edtResult), U("муром г ленина ул"));
  EXPECT_FALSE(batch::RecordKey(S(), b, 6));
  EXPECT_FALSE(batch::RecordKey(S(), b, 1));  // the help key is the window's
}

// F4 twice on one record: the second value replaces the first; the one post happens when
// the cursor moves.
TEST_F(RecordCommands, F4TwiceThenMovePostsTheLastValueOnce) {
  dbf::Table& t = Open({"А", "Б"});
  RecordBoxes b;
  b.edtResult = ",ПЕРВОЕ";
  batch::ReplaceAdr1(S(), b);
  EXPECT_TRUE(t.Editing());
  b.edtResult = ",ВТОРОЕ";
  batch::ReplaceAdr1(S(), b);
  EXPECT_EQ(U(t.FieldByName("ADRNEW").AsString()), U(",ВТОРОЕ"));
  EXPECT_EQ(Targets(), (std::vector<std::string>{"СТАРОЕ", "СТАРОЕ"}));  // not posted
  t.Next();
  EXPECT_EQ(U(Targets()[0]), U(",ВТОРОЕ"));
  EXPECT_EQ(Targets()[1], "СТАРОЕ");
  // A cancelled edit loses the value.
  b.edtResult = ",ТРЕТЬЕ";
  batch::ReplaceAdr1(S(), b);
  t.Cancel();
  t.First();
  EXPECT_EQ(Targets()[1], "СТАРОЕ");
}

TEST_F(RecordCommands, F4DoesNothingWithoutAResultOrATargetName) {
  dbf::Table& t = Open({"А"});
  RecordBoxes b;
  batch::ReplaceAdr1(S(), b);
  EXPECT_FALSE(t.Editing());
  b.edtResult = ",X";
  S().file.edtFNewAdres.clear();
  batch::ReplaceAdr1(S(), b);
  EXPECT_FALSE(t.Editing());
}

// A closed table or a field name the table lacks: the table layer's error, nothing else.
TEST_F(RecordCommands, ClosedTableOrMissingFieldIsTheTableLayersError) {
  RecordBoxes b;
  b.edtResult = ",X";
  EXPECT_THROW(batch::CorrectAdr1(S(), b), dbf::Error);
  EXPECT_THROW(batch::ReplaceAdr1(S(), b), dbf::Error);
  EXPECT_THROW(batch::CopySourceToResult(S(), b), dbf::Error);
  EXPECT_THROW(batch::Find(S(), b), dbf::Error);
  EXPECT_EQ(b.edtResult, ",X");
  dbf::Table& t = Open({"А"});
  S().file.edtFNewAdres = "NOSUCH";
  EXPECT_THROW(batch::ReplaceAdr1(S(), b), dbf::Error);
  EXPECT_FALSE(t.Editing());
  S().file.edtFAdres = "NOSUCH";
  EXPECT_THROW(batch::CorrectAdr1(S(), b), dbf::Error);
  EXPECT_EQ(b.edtResult, ",X");
}

TEST_F(RecordCommands, FindMovesToTheNextRecordHoldingTheText) {
  dbf::Table& t = Open({"ленина 1", "А", "Б ЛЕНИНА", "В", "г ленина", "Д"});
  RecordBoxes b;
  b.edtSearch = "ленина";
  // The search starts after the current record, which itself holds the text.
  EXPECT_TRUE(batch::Find(S(), b));
  EXPECT_EQ(t.RecNo(), 3);
  EXPECT_TRUE(batch::Find(S(), b));
  EXPECT_EQ(t.RecNo(), 5);
  // None further: the cursor stays on the last record.
  EXPECT_FALSE(batch::Find(S(), b));
  EXPECT_EQ(t.RecNo(), 6);
  EXPECT_FALSE(t.Eof());
  // On the last record: no move.
  EXPECT_FALSE(batch::Find(S(), b));
  EXPECT_EQ(t.RecNo(), 6);
  // An empty search text never matches: to the last record.
  t.First();
  b.edtSearch.clear();
  EXPECT_FALSE(batch::Find(S(), b));
  EXPECT_EQ(t.RecNo(), 6);
}

// Moving posts what F4 left pending.
TEST_F(RecordCommands, FindPostsThePendingEdit) {
  dbf::Table& t = Open({"А", "Б"});
  RecordBoxes b;
  b.edtResult = ",НОВОЕ";
  batch::ReplaceAdr1(S(), b);
  b.edtSearch = "Б";
  EXPECT_TRUE(batch::Find(S(), b));
  EXPECT_EQ(t.RecNo(), 2);
  EXPECT_EQ(U(Targets()[0]), U(",НОВОЕ"));
}

}  // namespace
}  // namespace norvik::test
