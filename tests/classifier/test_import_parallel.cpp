// The import's parallel build gives what the serial one gave: the sample's content
// checksum is the one the serial importer stored for the same DBF files, the checksum read
// over several connections equals the one read over one, and the match index the import
// writes (built from the rows while the database's indexes were made) holds the same
// sections, byte for byte, as one built from the finished database.
#include <gtest/gtest.h>

#include <filesystem>

#include "classifier/content_checksum.h"
#include "cli_runner.h"
#include "file_bytes.h"
#include "match/index_file_check.h"
#include "sample_db.h"

namespace norvik::test {
namespace {

namespace fs = std::filesystem;

// The checksum the serial importer stored for the sample's DBF files (data/); a change of
// data/ (or of the classifier's tables: the type words, the register's) changes it.
constexpr const char* kSampleChecksum = "7cb5ebf56b880b5f";

// The bytes of a cache file from its first section on (the header holds the stamp).
std::string Sections(const std::string& bytes) {
  const std::vector<match::SectionPlace> places = match::IndexSectionPlaces(bytes);
  if (places.empty()) return {};
  return bytes.substr(places.front().offset);
}

TEST(ImportParallel, GivesTheSerialImportsChecksumAndIndex) {
  fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
  const fs::path dir =
      fs::temp_directory_path() / ("norvik-import-par-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string db = (dir / "cladr.fdb").string();
  CliRun r = RunCli({"import", NORVIK_BINARY_DIR "/sample/kladr", db}, "");
  ASSERT_EQ(r.status, 0) << r.err;

  fb::ConnectParams p;
  p.database = db;
  p.user = "SYSDBA";
  fb::Connection conn;
  conn.Open(p);
  conn.StartReadTransaction();
  EXPECT_EQ(classifier::StoredContentChecksum(conn).value_or(""), kSampleChecksum);
  EXPECT_EQ(classifier::ComputeContentChecksum(conn), kSampleChecksum);
  EXPECT_EQ(classifier::ComputeContentChecksum(p, 3), kSampleChecksum);

  const std::string written = Slurp(match::MatchCachePath(db));
  const std::string other = (dir / "other.fdb").string();
  Spit(other, "stand-in");
  match::SaveMatchIndex(*match::BuildMatchIndex(conn), other);
  conn.Close();
  const std::string rebuilt = Slurp(match::MatchCachePath(other));
  ASSERT_FALSE(Sections(written).empty());
  EXPECT_TRUE(Sections(written) == Sections(rebuilt));
  const auto a = match::IndexSectionPlaces(written), b = match::IndexSectionPlaces(rebuilt);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].offset, b[i].offset) << a[i].name;
    EXPECT_EQ(a[i].size, b[i].size) << a[i].name;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace norvik::test
