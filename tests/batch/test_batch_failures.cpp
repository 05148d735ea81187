// Every table run reports a record whose write fails the same way: the record keeps what it
// had, the run goes on, the end message counts it among the failed, and a message after it
// names how many failed and the first failure. Each table below makes the one record's
// write fail: a value the field cannot hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/address_runs.h"
#include "batch/directory_runs.h"
#include "batch/split_runs.h"
#include "dbf_fixture.h"
#include "sample_table_test.h"
#include "test_check_util.h"

namespace norvik::test {
namespace {

dbf::FieldDef DateField(const std::string& name) { return {name, dbf::FieldType::kDate, 8, 0, 8}; }

struct FailingRun {
  const char* name;
  batch::RunOutcome (*fn)(Session&);
  std::vector<dbf::FieldDef> fields;
  std::vector<std::string> row;
  const char* source;  // edtFAdres
  const char* target;  // edtFNewAdres
  const char* end;  // the end message the run shows
};

// The split fields with a numeric region part: the region's name is no number.
std::vector<dbf::FieldDef> NumericRegionSplit() {
  std::vector<dbf::FieldDef> f = {CharField("ADRFACT", 120), NumField("MARK", 1),
                                  CharField("IDXNEW", 6), NumField("FREGN", 4)};
  for (const char* name : {"FDIST", "FTOWN", "FPNKT", "FSTRT"}) f.push_back(CharField(name, 40));
  return f;
}

// A post office directory whose locality code field is a date.
std::vector<dbf::FieldDef> DatedLocalityPost() {
  return {CharField("INDEX", 6),  CharField("DISTRICT", 40), CharField("NAME", 40),
          NumField("CODREGN", 2), NumField("CODDIST", 3),    NumField("CODTOWN", 3),
          DateField("CODPNKT"),   CharField("ADRNEW", 60)};
}

const FailingRun kRuns[] = {
    // The new index does not fit three digits.
    {"correct-idx",
     &batch::RunCorrectIDX,
     {NumField("IDX", 7), CharField("ADDRESS", 100), NumField("IDXNEW", 3)},
     {"0", "муром г ленина ул", "9"},
     "ADRFACT",
     "ADRNEW",
     "1 запись с 0 ошибками (записано 0, сбоев 1, осталось 0)"},
    // The street code 11 does not fit one digit.
    {"set-ulc",
     &batch::RunSetULC,
     {NumField("ID", 5), CharField("STREET", 40), NumField("CODREG", 2), NumField("CODDIST", 3),
      NumField("CODTOWN", 3), NumField("CODPNKT", 3), CharField("NNAME", 40),
      NumField("CODSTRT", 1), CharField("UNAME", 40), NumField("IDX", 6), NumField("MARK", 1)},
     {"1", "Гагарина ул", "33", "0", "1", "0"},
     "STREET",
     "UNAME",
     "Обработана 1 запись из 1, найдено 0 ошибок (записано 0, сбоев 1, осталось 0)"},
    // The locality code found (1) is no date.
    {"post",
     &batch::RunCorrectPost,
     DatedLocalityPost(),
     {"601150", "ВЯЗНИКОВСКОГО", "МСТЕРА", "33"},
     "ADRFACT",
     "ADRNEW",
     "1 запись (записано 0, сбоев 1, осталось 0)"},
    {"post2",
     &batch::RunCorrectPost2,
     DatedLocalityPost(),
     {"601150", "ВЯЗНИКОВСКОГО", "МСТЕРА", "33"},
     "ADRFACT",
     "ADRNEW",
     "1 запись (записано 0, сбоев 1, осталось 0)"},
    {"divide",
     &batch::RunDivideAdr,
     NumericRegionSplit(),
     {",601650,ВЛАДИМИРСКАЯ ОБЛ,АЛЕКСАНДРОВСКИЙ Р-Н,АЛЕКСАНДРОВ Г,,ЛЕНИНА УЛ,Д 5"},
     "ADRFACT",
     "ADRNEW",
     "1 запись с 0 ошибками (записано 0, сбоев 1, осталось 0)"},
    {"split",
     &batch::RunDivideStr,
     NumericRegionSplit(),
     {",601900,ВЛАДИМИРСКАЯ ОБЛ,,КОВРОВ Г,,ПОДСОЛНУХОВАЯ УЛ,7,4", "1"},
     "ADRFACT",
     "ADRNEW",
     "Просмотрена 1 запись, обработана 1 запись (записано 0, сбоев 1, осталось 0)"},
};

class BatchFailures : public SampleTableTest {
 protected:
  BatchFailures() : SampleTableTest("failures") {}
};

TEST_F(BatchFailures, EveryRunCountsAndReportsAFailedRecord) {
  ASSERT_GT(std::size(kRuns), 0u);
  for (const FailingRun& r : kRuns) {
    SCOPED_TRACE(r.name);
    op_->Reset();
    S().file = FileSettings{};
    S().file.fedtDBF = path_;
    S().file.edtFAdres = r.source;
    S().file.edtFNewAdres = r.target;
    WriteTable(path_, r.fields, {r.row});
    const Rows before = ReadTable(path_);
    batch::RunOutcome out = r.fn(S());
    EXPECT_EQ(out.counters.failed, 1);
    EXPECT_EQ(out.counters.written, 0);
    ASSERT_EQ(op_->messages.size(), 2u);
    EXPECT_EQ(U(op_->messages[0]), U(r.end));
    EXPECT_EQ(U(op_->messages[1]).rfind(U("Из-за сбоя не обработано записей: 1 (первый сбой: "), 0),
              0u)
        << U(op_->messages[1]);
    S().tblDBF.Close();  // "Деление" leaves it open
    EXPECT_EQ(ReadTable(path_), before) << "the failed record keeps what it had";
  }
}

}  // namespace
}  // namespace norvik::test
