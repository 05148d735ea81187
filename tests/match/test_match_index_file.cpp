// The match index file beside the database: a damaged file (bytes flipped in its header
// or any section, cut short, or made to pass its checksums with a reference out of range)
// is refused with its fault named and rebuilt from the database, never followed; a plain
// copy of the database and its index (new file times) keeps the index; summary --verify
// names a damaged index.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "case_file.h"
#include "classifier/content_checksum.h"
#include "cli_runner.h"
#include "file_bytes.h"
#include "match/index_file_check.h"
#include "match/match.h"
#include "sample_db.h"
#include "text/utf8_cp1251.h"

namespace norvik::test {
namespace {

namespace fs = std::filesystem;

// A folder of the test's own with a plain copy of the sample classifier (file times new).
class MatchIndexFile : public SampleDb {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("norvik-index-file-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    db_ = (dir_ / "cladr.fdb").string();
    fs::copy_file(SampleDbPath(), db_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Cache() const { return match::MatchCachePath(db_); }

  // OpenMatchIndex on the database file db, its note kept in notes_.
  std::shared_ptr<const match::MatchIndex> Open(const std::string& db, match::OpenedIndex& opened) {
    fb::Connection conn;
    fb::ConnectParams p;
    p.database = db;
    p.user = "SYSDBA";
    conn.Open(p);
    conn.StartReadTransaction();
    notes_.clear();
    auto index = match::OpenMatchIndex(conn, match::DatabaseFileOf(conn), &opened,
                                       [](const std::string& line) { notes_.push_back(line); });
    conn.Close();
    return index;
  }
  std::string Content() {
    return classifier::StoredContentChecksum(session_->Cls().Connection()).value_or("");
  }

  fs::path dir_;
  std::string db_;
  static inline std::vector<std::string> notes_;
};

std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Where a field lies in its record, and its width.
struct FieldPlace {
  const char* name;
  size_t record, offset, width;
};
const FieldPlace kFields[] = {
    {"objects.parent", sizeof(match::ObjectRec), offsetof(match::ObjectRec, parent), 4},
    {"objects.level", sizeof(match::ObjectRec), offsetof(match::ObjectRec, level), 1},
    {"objects.name", sizeof(match::ObjectRec), offsetof(match::ObjectRec, name), 4},
    {"objects.streets_count", sizeof(match::ObjectRec), offsetof(match::ObjectRec, streets_count),
     4},
    {"names.text", sizeof(match::NameRec), offsetof(match::NameRec, text), 4},
    {"names.object", sizeof(match::NameRec), offsetof(match::NameRec, object), 4},
    {"word_keys.name", sizeof(match::KeyRec), offsetof(match::KeyRec, name), 4},
    {"word_dir", 4, 0, 4},
    {"by_code", 4, 0, 4},
};

// The bytes with the case's damage done.
std::string Damage(std::string bytes, const Case& c) {
  const std::vector<match::SectionPlace> places = match::IndexSectionPlaces(bytes);
  auto section = [&](const std::string& name) {
    for (const match::SectionPlace& p : places)
      if (p.name == name) return p;
    throw std::runtime_error(c.where() + ": no section " + name);
  };
  const std::vector<std::string> w = Words(c[1]);
  if (c[0] == "flip") {
    size_t at = 0;
    if (w.at(0) == "header") {
      at = std::stoul(w.at(1));
    } else {
      const match::SectionPlace p = section(w.at(0));
      if (p.size == 0) throw std::runtime_error(c.where() + ": section " + w[0] + " is empty");
      at = p.offset + p.size / 2;
    }
    bytes.at(at) = char(~bytes.at(at));
  } else if (c[0] == "cut") {
    bytes.resize(w.at(0) == "half" ? bytes.size() / 2 : std::stoul(w.at(0)));
  } else if (c[0] == "set") {
    const std::string field = w.at(0);
    const std::string sect = field.substr(0, field.find('.'));
    const FieldPlace* f = nullptr;
    for (const FieldPlace& k : kFields)
      if (field == k.name) f = &k;
    if (!f) throw std::runtime_error(c.where() + ": no field " + field);
    const match::SectionPlace p = section(sect);
    const size_t at = p.offset + std::stoul(w.at(1)) * f->record + f->offset;
    if (at + f->width > p.offset + p.size)
      throw std::runtime_error(c.where() + ": past the section");
    const uint64_t v = std::stoull(w.at(2));
    std::memcpy(bytes.data() + at, &v, f->width);  // little-endian
    match::SealIndexBytes(bytes);
  } else {
    throw std::runtime_error(c.where() + ": unknown damage " + c[0]);
  }
  return bytes;
}

TEST_F(MatchIndexFile, DamagedFileIsRefusedWithItsFault) {
  match::SaveMatchIndex(*match::BuildMatchIndex(session_->Cls().Connection()), db_);
  const std::string sound = Slurp(Cache());
  const std::string content = Content();
  ASSERT_FALSE(content.empty());
  ASSERT_TRUE(match::LoadMatchIndex(db_, content));
  const std::vector<Case> cases = LoadCases("match/match_index_damage.txt");
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where());
    const std::string damaged = Damage(sound, c);
    ASSERT_NE(damaged, sound);
    Spit(Cache(), damaged);
    match::CacheState state;
    EXPECT_FALSE(match::LoadMatchIndex(db_, content, &state));
    EXPECT_EQ(state.kind, match::CacheState::kDamaged);
    EXPECT_NE(state.detail.find(c[2]), std::string::npos) << Cp1251ToUtf8(state.detail);
    std::string fault;
    EXPECT_FALSE(match::IndexFromBytes(damaged, &fault));
    EXPECT_EQ(fault, state.detail);
  }
}

TEST_F(MatchIndexFile, DamagedFileIsRebuiltFromTheDatabaseAndWrittenBack) {
  match::OpenedIndex opened;
  ASSERT_TRUE(Open(db_, opened));  // no index yet: built and written, without a word
  EXPECT_EQ(opened.found.kind, match::CacheState::kMissing);
  EXPECT_TRUE(opened.built);
  EXPECT_TRUE(opened.saved);
  EXPECT_TRUE(notes_.empty());
  ASSERT_TRUE(fs::exists(Cache()));

  std::string bytes = Slurp(Cache());
  bytes[bytes.size() / 2] = char(~bytes[bytes.size() / 2]);
  Spit(Cache(), bytes);
  auto index = Open(db_, opened);
  ASSERT_TRUE(index);
  EXPECT_EQ(opened.found.kind, match::CacheState::kDamaged);
  EXPECT_TRUE(opened.built);
  EXPECT_TRUE(opened.saved);
  ASSERT_EQ(notes_.size(), 1u);
  const std::string& note = notes_[0];  // cp1251, as the literals; the path is ASCII
  EXPECT_NE(note.find("индекс сопоставления " + Cache() + " повреждён"), std::string::npos)
      << Cp1251ToUtf8(note);
  EXPECT_NE(note.find("построен заново по базе и записан"), std::string::npos)
      << Cp1251ToUtf8(note);
  EXPECT_EQ(match::MatchCode(match::MatchAddress(*index, "г. Муром, ул. Ленина, д. 5")),
            "330000050000012");

  Open(db_, opened);  // the file written back is sound and current
  EXPECT_EQ(opened.found.kind, match::CacheState::kCurrent);
  EXPECT_FALSE(opened.built);
  EXPECT_TRUE(notes_.empty());
}

// A copy without the file times (cp, scp, a restore from a backup) keeps the index.
TEST_F(MatchIndexFile, PlainCopyOfDatabaseAndIndexIsNotRebuilt) {
  match::OpenedIndex opened;
  Open(db_, opened);
  ASSERT_TRUE(opened.saved);
  const fs::path copy = dir_ / "copy";
  fs::create_directories(copy);
  const std::string db2 = (copy / "cladr.fdb").string();
  fs::copy_file(db_, db2);
  fs::copy_file(Cache(), match::MatchCachePath(db2));
  fs::last_write_time(db2, fs::last_write_time(db2) + std::chrono::seconds(5));
  auto index = Open(db2, opened);
  ASSERT_TRUE(index);
  EXPECT_EQ(opened.found.kind, match::CacheState::kCurrent);
  EXPECT_FALSE(opened.built);
  EXPECT_TRUE(notes_.empty());
  EXPECT_EQ(match::MatchCode(match::MatchAddress(*index, "г. Муром, ул. Ленина, д. 5")),
            "330000050000012");
}

// Where the index cannot be written, the run says so, and why every run is slow.
TEST_F(MatchIndexFile, IndexThatCannotBeWrittenIsSaidOnce) {
  fs::create_directories(Cache());  // a folder where the file should be
  match::OpenedIndex opened;
  ASSERT_TRUE(Open(db_, opened));
  EXPECT_TRUE(opened.built);
  EXPECT_FALSE(opened.saved);
  ASSERT_EQ(notes_.size(), 1u);
  const std::string& note = notes_[0];
  EXPECT_NE(note.find(Cache()), std::string::npos) << Cp1251ToUtf8(note);
  EXPECT_NE(note.find("записать его нельзя"), std::string::npos) << Cp1251ToUtf8(note);
  EXPECT_NE(note.find("каждый запуск строит его заново"), std::string::npos) << Cp1251ToUtf8(note);
}

TEST_F(MatchIndexFile, CommandsOnADamagedIndexAnswerRightAndVerifyNamesIt) {
  match::OpenedIndex opened;
  Open(db_, opened);
  ASSERT_TRUE(opened.saved);
  CliRun v = RunCli({"summary", "--verify"}, "", db_);
  EXPECT_EQ(v.status, 0) << v.err;
  // Output lines are UTF-8; the literals cp1251.
  const std::string ok_line =
      Cp1251ToUtf8("индекс сопоставления " + Cache() + ": цел, построен для этой базы");
  EXPECT_NE(std::find(v.out.begin(), v.out.end(), ok_line), v.out.end());

  std::string bytes = Slurp(Cache());
  const match::SectionPlace objects = match::IndexSectionPlaces(bytes).at(0);
  bytes[objects.offset + 100] = char(~bytes[objects.offset + 100]);
  Spit(Cache(), bytes);
  v = RunCli({"summary", "--verify"}, "", db_);
  EXPECT_EQ(v.status, 1) << v.err;
  const std::string bad_line =
      Cp1251ToUtf8("индекс сопоставления " + Cache() +
                   ": повреждён (раздел objects повреждён (контрольная сумма не сходится))");
  EXPECT_NE(std::find(v.out.begin(), v.out.end(), bad_line), v.out.end());

  CliRun r = RunCli({"correct", "-"}, Cp1251ToUtf8("г. Муром, ул. Ленина, д. 5\n"), db_);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.size(), 1u);
  EXPECT_EQ(r.out[0],
            Cp1251ToUtf8("0\t330000050000012\t,602267,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,ЛЕНИНА УЛ,5,,"));
  EXPECT_NE(r.err.find(Cp1251ToUtf8("индекс сопоставления " + Cache() + " повреждён")),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace norvik::test
