// The table runs "Коррекция" and "Check DBF" (`run correct`, `run check`) write the address
// register's FIAS id and OKTMO code into the fields named by --field-fias and --field-oktmo
// on a classifier imported by import-gar, on one session and on several workers; on a
// classifier imported from KLADR they write nothing there and the rest as always.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "dbf/dbf_table.h"
#include "dbf_fixture.h"

namespace norvik::batch {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;
using test::CharField;

// A table of the three addresses (cp866), the register fields empty.
void WriteTable(const fs::path& path) {
  dbf::Table t;
  t.Create(path.string(),
           {CharField("ADRFACT", 100), CharField("NEWADR", 120), CharField("FIAS", 36),
            CharField("OKTMO", 11)},
           dbf::CodePage::k866, true);
  for (const char* a : {"муром г,ленина ул,д 5", "муром г,ленина ул,д 200", "муром г"}) {
    t.Append();
    t.FieldByName("ADRFACT").SetString(a);
    t.Post();
  }
  t.Close();
}

// "FIAS|OKTMO" of each record.
Rows ReadIds(const fs::path& path) {
  dbf::Table t;
  t.Open(path.string());
  Rows rows;
  std::string a, b;
  for (t.First(); !t.Eof(); t.Next()) {
    t.FieldByName("FIAS").ReadString(a);
    t.FieldByName("OKTMO").ReadString(b);
    rows.push_back(a + "|" + b);
  }
  return rows;
}

// The house the register has: its id; a house it has not: the street's; a town: the town's.
const Rows kRegisterIds = {
    "2d0c4f58-d342-558a-95f6-b408ab678718|33000005000",
    "c55b5998-6d94-5fc5-95d4-dd22085613ee|33000005000",
    "5f4e49d7-b3cc-5bae-8194-314f20a7a9ad|33000005000",
};

// The run and its engine: "correct" (the match engine), "correct-context", "check".
class BatchRegisterIds : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("norvik-regids-" + std::to_string(getpid()) + "-" + GetParam());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<std::string> Args(const char* jobs) const {
    const std::string run = GetParam();
    std::vector<std::string> args = {"run",
                                     run.substr(0, run.find('-')),
                                     (dir_ / "t.dbf").string(),
                                     "--field-target",
                                     "NEWADR",
                                     "--field-mark",
                                     "",
                                     "--field-fias",
                                     "FIAS",
                                     "--field-oktmo",
                                     "OKTMO",
                                     "--jobs",
                                     jobs,
                                     "--yes"};
    if (run == "correct-context") args.insert(args.end(), {"--engine", "context"});
    return args;
  }
  fs::path dir_;
};

TEST_P(BatchRegisterIds, WritesTheRegistersIdsOnOneSessionAndOnSeveralWorkers) {
  for (const char* jobs : {"1", "3"}) {
    WriteTable(dir_ / "t.dbf");
    const test::CliRun r = test::RunCli(Args(jobs), "", NORVIK_SAMPLE_GAR_DB);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadIds(dir_ / "t.dbf"), kRegisterIds) << "jobs " << jobs << r.err;
  }
}

TEST_P(BatchRegisterIds, AKladrClassifierWritesNoIds) {
  WriteTable(dir_ / "t.dbf");
  const test::CliRun r = test::RunCli(Args("3"), "", NORVIK_SAMPLE_DB);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadIds(dir_ / "t.dbf"), (Rows{"|", "|", "|"}));
  // The address itself was written as always.
  dbf::Table t;
  t.Open((dir_ / "t.dbf").string());
  std::string text;
  t.First();
  t.FieldByName("NEWADR").ReadString(text);
  EXPECT_NE(text.find("ЛЕНИНА"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Runs, BatchRegisterIds,
                         ::testing::Values("correct", "correct-context", "check"));

}  // namespace
}  // namespace norvik::batch
