// The set-up's road on the command line: sample-dbf, then import, then summary.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "text/utf8_cp1251.h"

namespace norvik::test {
namespace {

namespace fs = std::filesystem;

// Drives the commands in sequence inside one scratch folder: the DBF files written by the first
// feed the import, and the database file that makes feeds the summary. A failed exit status in
// this chain ends the test at once, since the later steps need its output. Output is matched by
// substring, so the exact totals stay free, but the word counts of import and summary must agree.
// Failing imports are then tried for their messages.
bool HasLine(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

TEST(ImportCli, SampleFilesThenImportThenSummary) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const fs::path dir =
      fs::temp_directory_path() / ("norvik-import-cli-" + std::to_string(getpid()));
  // Clears what an earlier process with the same id may have left; a folder that is not there is
  // no error.
  fs::remove_all(dir);
  const std::string kladr = (dir / "kladr").string(), db = (dir / "cladr.fdb").string();

  CliRun s = RunCli({"sample-dbf", NORVIK_SOURCE_DIR "/data", kladr}, "");
  ASSERT_EQ(s.status, 0) << s.err;
  for (const char* f : {"KLADR.DBF", "STREET.DBF", "SOCRBASE.DBF", "DOMA.DBF"})
    EXPECT_TRUE(fs::exists(dir / "kladr" / f)) << f;

  CliRun i = RunCli({"import", kladr, db, "--force"}, "");
  ASSERT_EQ(i.status, 0) << i.err;
  EXPECT_TRUE(HasLine(i.out, Cp1251ToUtf8("объектов "))) << i.err;
  EXPECT_TRUE(HasLine(i.out, Cp1251ToUtf8("пропущено: исторических строк "))) << i.err;
  EXPECT_TRUE(fs::exists(db));

  // The database exists by now, so without the flag the import must fail and name it.
  CliRun again = RunCli({"import", kladr, db}, "");
  EXPECT_NE(again.status, 0);
  EXPECT_NE(again.err.find("--force"), std::string::npos) << again.err;

  CliRun sum = RunCli({"summary"}, "", db);
  ASSERT_EQ(sum.status, 0) << sum.err;
  for (const char* part : {"регионов ", "районов ", "городов ", "населенных пунктов ", "улиц ",
                           "названий ", "слов ", "сокращений типов "})
    EXPECT_TRUE(HasLine(sum.out, Cp1251ToUtf8(part))) << part;
  // The import and the summary count the same words.
  long imported = -1, summed = -1;
  // The import has its count in mid-line, so the text is sought anywhere; the summary line must
  // start with it. For "слов 120", atol starts just past the prefix and reads 120.
  const std::string imported_words = Cp1251ToUtf8(", слов "), summed_words = Cp1251ToUtf8("слов ");
  for (const std::string& l : i.out)
    if (const auto at = l.find(imported_words); at != std::string::npos)
      imported = std::atol(l.c_str() + at + imported_words.size());
  for (const std::string& l : sum.out)
    if (l.rfind(summed_words, 0) == 0) summed = std::atol(l.c_str() + summed_words.size());
  // Were both lines absent, the counts would be equal at -1; this check rules that out.
  EXPECT_GT(summed, 0);
  EXPECT_EQ(imported, summed);
  // Region names in UTF-8.
  EXPECT_TRUE(
      HasLine(sum.out,
              "33 \xD0\x92\xD0\x9B\xD0\x90\xD0\x94\xD0\x98\xD0\x9C\xD0\x98\xD0\xA0"
              "\xD0\xA1\xD0\x9A\xD0\x90\xD0\xAF \xD0\x9E\xD0\x91\xD0\x9B"));  // 33 ВЛАДИМИРСКАЯ ОБЛ

  CliRun missing = RunCli({"import", (dir / "nothing").string(), (dir / "x.fdb").string()}, "");
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.err.find("nothing"), std::string::npos) << missing.err;
  // A failed import leaves no database file behind.
  EXPECT_FALSE(fs::exists(dir / "x.fdb"));
  // A Cyrillic folder is named as typed ("\xD0\x9D\xD0\xB5\xD1\x82" is "Нет" in UTF-8).
  const std::string cyr = (dir / "\xD0\x9D\xD0\xB5\xD1\x82").string();
  // The whole of stderr is compared, so an extra line would fail too.
  missing = RunCli({"import", cyr, (dir / "x.fdb").string()}, "");
  EXPECT_EQ(missing.err, "norvik-cli: " + dir.string() +
                             "/\xD0\x9D\xD0\xB5\xD1\x82: " + Cp1251ToUtf8("нет такой папки\n"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace norvik::test
