// Damaged DBF and memo files: cut short at every offset, or with bytes overwritten at
// random. The table must refuse them with dbf::Error or read them cleanly; nothing else
// may escape and nothing may be read outside the data (run under -fsanitize=address).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "dbf/dbf_table.h"
#include "file_bytes.h"

namespace fs = std::filesystem;
using namespace norvik::dbf;
using norvik::test::Slurp;
using norvik::test::Spit;

namespace {

class DbfFuzz : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("norvik_dbffuzz_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    table_ = (dir_ / "f.dbf").string();
    memo_ = (dir_ / "f.dbt").string();
    // Every field type, memo included (made as C(10) holding block numbers, then retyped).
    {
      Table t;
      t.Create(table_, {{"NAME", FieldType::kChar, 12, 0, 0},
                        {"QTY", FieldType::kNumeric, 8, 2, 0},
                        {"RATE", FieldType::kFloat, 10, 3, 0},
                        {"OK", FieldType::kLogical, 1, 0, 0},
                        {"DT", FieldType::kDate, 8, 0, 0},
                        {"NOTE", FieldType::kChar, 10, 0, 0}});
      const char* rows[][6] = {{"ИВАНОВ", "12.5", "-1.25", "T", "20240229", "1"},
                               {"Ёлкино №2", "", "1e3", "", "", ""},
                               {"x", "-9999.99", "0", "F", "19991231", "2"}};
      for (auto& r : rows) {
        t.Append();
        for (int i = 0; i < 6; ++i) t.FieldAt(i).SetString(r[i]);
        t.Post();
      }
    }
    std::string b = Slurp(table_);
    b[0] = '\x83';
    b[32 + 5 * 32 + 11] = 'M';
    Spit(table_, b);
    std::string dbt(512, '\0');
    dbt[0] = 3;
    dbt += "первая заметка\x1A\x1A";
    dbt.resize(1024, '\0');
    dbt += "вторая\x1A\x1A";
    Spit(memo_, dbt);
    good_ = Slurp(table_);
    good_memo_ = dbt;
    hlen_ = static_cast<unsigned char>(good_[8]) | (static_cast<unsigned char>(good_[9]) << 8);
    rlen_ = static_cast<unsigned char>(good_[10]) | (static_cast<unsigned char>(good_[11]) << 8);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Opens the table and uses everything; true when it opened. Only dbf::Error may leave a
  // call (anything else fails the test).
  bool Exercise() {
    Table t;
    try {
      t.Open(table_);
    } catch (const Error&) { return false; }
    auto quietly = [](auto&& f) {
      try {
        f();
      } catch (const Error&) {}
    };
    std::string s;
    for (t.First(); !t.Eof(); t.Next()) {
      for (int i = 0; i < t.FieldCount(); ++i) {
        Field f = t.FieldAt(i);
        quietly([&] { f.IsNull(); });
        quietly([&] { f.ReadString(s); });
        quietly([&] { f.AsInteger(); });
        quietly([&] { f.AsFloat(); });
      }
    }
    t.First();
    if (!t.Eof()) {
      t.Edit();
      for (int i = 0; i < t.FieldCount(); ++i) quietly([&] { t.FieldAt(i).SetString("12"); });
      quietly([&] { t.Post(); });
    }
    t.Append();
    for (int i = 0; i < t.FieldCount(); ++i) quietly([&] { t.FieldAt(i).SetInteger(1); });
    quietly([&] { t.Post(); });
    t.Close();
    return true;
  }

  fs::path dir_;
  std::string table_, memo_, good_, good_memo_;
  size_t hlen_ = 0, rlen_ = 0;
};

TEST_F(DbfFuzz, TruncatedAtEveryOffsetOfHeaderAndRecords) {
  ASSERT_TRUE(Exercise());  // the intact file
  const size_t complete = hlen_ + 3 * rlen_;
  for (size_t cut = 0; cut <= good_.size(); ++cut) {
    Spit(table_, good_.substr(0, cut));
    Spit(memo_, good_memo_);
    // Refused while any counted record is incomplete; read once all of them are there.
    EXPECT_EQ(Exercise(), cut >= complete) << "cut at " << cut;
  }
  // The memo file cut short: the table still opens; memo reads fail cleanly.
  for (size_t cut = 0; cut <= good_memo_.size(); cut += 7) {
    Spit(table_, good_);
    Spit(memo_, good_memo_.substr(0, cut));
    EXPECT_TRUE(Exercise()) << "memo cut at " << cut;
  }
}

TEST_F(DbfFuzz, RandomBytesOverwritten) {
  std::mt19937 rng(20240229);
  const size_t span = hlen_ + 3 * rlen_;
  int opened = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string b = good_, m = good_memo_;
    int hits = 1 + static_cast<int>(rng() % 4);
    for (int h = 0; h < hits; ++h) {
      // Mostly the header and descriptors, sometimes records or the memo file.
      switch (rng() % 4) {
        case 0: b[rng() % 32] = static_cast<char>(rng()); break;
        case 1: b[32 + rng() % (hlen_ - 32)] = static_cast<char>(rng()); break;
        case 2: b[hlen_ + rng() % (span - hlen_)] = static_cast<char>(rng()); break;
        default:
          m[rng() % 600] = static_cast<char>(rng());
          // Memo block numbers in the records, sometimes far away.
          b[hlen_ + 1 + 12 + 8 + 10 + 1 + 8 + rng() % 10] = static_cast<char>('0' + rng() % 10);
          break;
      }
    }
    Spit(table_, b);
    Spit(memo_, m);
    if (Exercise()) ++opened;
  }
  // Damage that leaves the layout alone (values, memo text) still opens.
  EXPECT_GT(opened, 1000);
}

}  // namespace
