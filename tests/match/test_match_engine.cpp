// The match engine over the sample classifier: the case tables of what it understands, the
// house lists, the JSON line, the cache beside the database and the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "case_file.h"
#include "cli_runner.h"
#include "match/internal/scratch_map.h"
#include "match/internal/steps.h"
#include "match/internal/words.h"
#include "match/match.h"
#include "sample_db.h"
#include "text/utf8_cp1251.h"

namespace norvik::test {
namespace {

namespace fs = std::filesystem;

class MatchEngine : public SampleDb {
 protected:
  static void SetUpTestSuite() {
    SampleDb::SetUpTestSuite();
    if (session_ && session_->Connected())
      index_ = match::BuildMatchIndex(session_->Cls().Connection());
  }
  static void TearDownTestSuite() {
    index_.reset();
    SampleDb::TearDownTestSuite();
  }
  const match::MatchIndex& Index() { return *index_; }
  static inline std::shared_ptr<const match::MatchIndex> index_;
};

TEST_F(MatchEngine, UnderstandsTheCaseTable) {
  const std::vector<Case> cases = LoadCases("match/match_addresses.txt");
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    const match::MatchResult r = match::MatchAddress(Index(), c[0]);
    const std::string where = c.where() + " " + Cp1251ToUtf8(c[0]) + " -> " + Cp1251ToUtf8(r.text);
    EXPECT_EQ(match::MatchCode(r), c[1]) << where;
    if (c[2] == "0")
      EXPECT_EQ(r.mark, 0) << where;
    else
      EXPECT_GT(r.mark, 0) << where;
    EXPECT_EQ(r.house, c[3]) << where;
    EXPECT_EQ(r.building, c[4]) << where;
    EXPECT_EQ(r.flat, c[5]) << where;
    EXPECT_FALSE(r.text.empty()) << where;
    // The doubts the mark must hold, when the case names them.
    if (c.f.size() > 6) {
      std::istringstream raised(c[6]);
      for (std::string doubt; raised >> doubt;) {
        const int bit = doubt == "word"        ? match::kDoubtWord
                        : doubt == "type"      ? match::kDoubtType
                        : doubt == "object"    ? match::kDoubtObject
                        : doubt == "ambiguous" ? match::kDoubtAmbiguous
                                               : 0;
        ASSERT_NE(bit, 0) << c.where() << ": no doubt " << doubt;
        EXPECT_TRUE(r.mark & bit) << where << ": " << doubt << " not raised, mark " << r.mark;
        if (bit == match::kDoubtAmbiguous) { EXPECT_FALSE(r.alternatives.empty()) << where; }
      }
    }
  }
}

TEST_F(MatchEngine, KeepsAPostBoxOrAUnitBesideTheAddress) {
  const match::MatchResult r = match::MatchAddress(Index(), "г. Муром, ул. Ленина, д. 5, а/я 15");
  EXPECT_EQ(r.post_box, "А/Я 15");
  EXPECT_EQ(r.mark, 0);
  const auto j = nlohmann::json::parse(match::WriteMatchJson(r));
  EXPECT_EQ(j["parts"]["box"], Cp1251ToUtf8("А/Я 15"));
  EXPECT_EQ(j["parts"]["house"], "5");
  EXPECT_EQ(match::MatchAddress(Index(), "в/ч 12345, г. Муром").post_box, "В/Ч 12345");
  EXPECT_TRUE(nlohmann::json::parse(
                  match::WriteMatchJson(match::MatchAddress(Index(), "Муром")))["parts"]["box"]
                  .is_null());
}

TEST_F(MatchEngine, WritesTheAddressAsTheClassifierDoes) {
  const match::MatchResult r = match::MatchAddress(Index(), "муром ленина д.5 к.2 кв.7");
  EXPECT_EQ(r.text, "602267,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,ЛЕНИНА УЛ,5,КОРП 2,7");
  EXPECT_EQ(r.building, "2");
  EXPECT_EQ(r.levels[0].name, "ВЛАДИМИРСКАЯ");
  EXPECT_FALSE(r.levels[1].present());
  EXPECT_EQ(r.levels[2].socr, "Г");
}

TEST_F(MatchEngine, JsonLineHasThePartsTheMarkAndTheAlternatives) {
  const auto j =
      nlohmann::json::parse(match::WriteMatchJson(match::MatchAddress(Index(), "Бутылицы")));
  auto u = [](const char* cp1251) { return Cp1251ToUtf8(cp1251); };
  EXPECT_EQ(j["code"], "330070000060000");
  EXPECT_GT(j["mark"].get<int>(), 0);
  EXPECT_EQ(j["parts"]["region"]["code"], "330000000000000");
  EXPECT_EQ(j["parts"]["region"]["text"], u("ВЛАДИМИРСКАЯ ОБЛ"));
  EXPECT_EQ(j["parts"]["district"]["text"], u("КОВРОВСКИЙ Р-Н"));
  EXPECT_TRUE(j["parts"]["street"].is_null());
  ASSERT_EQ(j["alternatives"].size(), 1u);
  EXPECT_EQ(j["alternatives"][0]["code"], "330090000010000");
  EXPECT_FALSE(j["errors"].empty());
  const auto none = nlohmann::json::parse(match::WriteMatchJson(match::MatchAddress(Index(), "")));
  EXPECT_EQ(none["found"], false);
  EXPECT_GT(none["mark"].get<int>(), 0);
}

// One index, many threads: every thread gets what one thread gets.
TEST_F(MatchEngine, ThreadsShareOneIndex) {
  const std::vector<Case> cases = LoadCases("match/match_addresses.txt");
  ASSERT_FALSE(cases.empty());
  std::vector<std::string> alone;
  for (const Case& c : cases)
    alone.push_back(match::WriteMatchJson(match::MatchAddress(Index(), c[0])));
  std::vector<std::vector<std::string>> got(4);
  std::vector<std::thread> threads;
  for (size_t k = 0; k < got.size(); ++k)
    threads.emplace_back([&, k] {
      for (int round = 0; round < 20; ++round)
        for (const Case& c : cases) {
          std::string j = match::WriteMatchJson(match::MatchAddress(Index(), c[0]));
          if (round == 19) got[k].push_back(std::move(j));
        }
    });
  for (std::thread& th : threads) th.join();
  for (const auto& g : got) EXPECT_EQ(g, alone);
}

// The import keeps the former names of objects renamed in place (actuality 01) and of
// moved ones through ALTNAMES.DBF (Радужный п; the abolished ones have no row), and every
// house list.
// What a thread keeps from one address for the next (the street names verified, the stems
// of words) changes no answer: each address of the table, answered by a thread of its own,
// is answered alike after every other address, in reverse order and next to its neighbours.
TEST_F(MatchEngine, AnswersDoNotDependOnTheAddressesBefore) {
  const std::vector<Case> cases = LoadCases("match/match_addresses.txt");
  ASSERT_FALSE(cases.empty());
  std::vector<std::string> fresh(cases.size());
  for (size_t i = 0; i < cases.size(); ++i)
    std::thread([&, i] {
      fresh[i] = match::WriteMatchJson(match::MatchAddress(Index(), cases[i][0]));
    }).join();
  for (size_t r = cases.size(); r-- > 0;)
    EXPECT_EQ(match::WriteMatchJson(match::MatchAddress(Index(), cases[r][0])), fresh[r])
        << cases[r][0];
  for (size_t i = 0; i + 1 < cases.size(); ++i) {
    match::MatchAddress(Index(), cases[i + 1][0]);
    EXPECT_EQ(match::WriteMatchJson(match::MatchAddress(Index(), cases[i][0])), fresh[i])
        << cases[i][0];
  }
}

TEST_F(MatchEngine, ImportKeepsFormerNamesAndHouseLists) {
  fb::Query q(C().Connection());
  q.SetSQL(
      "SELECT NAME, SOCR, CODREG, CODDISTR, CODTOWN, CODPUNKT, CODSTREET FROM CLALTNAME "
      "ORDER BY NAME");
  std::vector<std::string> rows;
  for (q.Execute(); !q.Eof(); q.Next()) {
    std::string row = q.Str(1) + " " + q.Str(2);
    for (int k = 3; k <= 7; ++k) row += " " + std::to_string(q.Int(k));
    rows.push_back(row);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "III ИНТЕРНАЦИОНАЛА УЛ 33 0 1 0 8", "НИКОЛОГОРСКИЙ ПГТ 33 2 0 2 0",
                      "РАДУЖНЫЙ П 33 13 0 2 0", "РОМАНОВ-БОРИСОГЛЕБСК Г 76 15 1 0 0"}));
  q.SetSQL("SELECT COUNT(*) FROM CLHOUSE");
  ASSERT_TRUE(q.ExecuteFindsRow());
  EXPECT_EQ(q.Int(1), 57);
}

TEST_F(MatchEngine, HouseListsTable) {
  const std::vector<Case> cases = LoadCases("match/match_house_lists.txt");
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) EXPECT_EQ(match::HouseInList(c[0], c[1]), c[2] == "yes") << c.where();
}

TEST(MatchWords, EditDistanceTable) {
  const std::vector<Case> cases = LoadCases("match/match_edit_distance.txt");
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    const int limit = std::stoi(c[2]);
    EXPECT_EQ(match::EditDistance(c[0], c[1], limit), std::stoi(c[3])) << c.where();
    EXPECT_EQ(match::EditDistance(c[1], c[0], limit), std::stoi(c[3])) << c.where() << " swapped";
    // The letter sets never promise more edits than there are.
    EXPECT_LE(match::LetterEdits(match::LetterSet(c[0]), match::LetterSet(c[1])),
              match::EditDistance(c[0], c[1], 64))
        << c.where();
  }
  // МОСКВА has О, В, А that МИНСК lacks; МИНСК has И, Н.
  EXPECT_EQ(match::LetterEdits(match::LetterSet("МОСКВА"), match::LetterSet("МИНСК")), 3);
  EXPECT_EQ(match::LetterEdits(match::LetterSet("КОШКА"), match::LetterSet("КОКША")), 0);
}

// The per-address map: finds what was added, keeps the order of insertion through its
// growth, and forgets everything on Clear while it is used again.
TEST(MatchScratchMap, KeepsOrderThroughGrowthAndForgetsOnClear) {
  match::ScratchMap<int> map;
  for (int round = 0; round < 3; ++round) {
    for (uint64_t k = 0; k < 1000; ++k) {
      auto [value, added] = map.Emplace(k * 7919);
      ASSERT_TRUE(added);
      ASSERT_EQ(value, 0);
      value = int(k) + 1;
    }
    auto [again, added] = map.Emplace(500 * 7919);
    EXPECT_FALSE(added);
    EXPECT_EQ(again, 501);
    std::vector<int> order;
    map.ForEach([&](int v) { order.push_back(v); });
    ASSERT_EQ(order.size(), 1000u);
    EXPECT_EQ(order.front(), 1);
    EXPECT_EQ(order[499], 500);
    EXPECT_EQ(order.back(), 1000);
    map.Clear();
    EXPECT_TRUE(map.Empty());
  }
}

// The cache beside a database file: written, mapped back with the same content, and
// refused once the database file changed.
TEST_F(MatchEngine, CacheIsMappedBackAndRefusedWhenTheDatabaseChanged) {
  const fs::path dir = fs::temp_directory_path() / ("norvik-match-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string db = (dir / "cladr.fdb").string();
  { std::ofstream(db) << "stand-in database"; }
  match::SaveMatchIndex(Index(), db);
  auto mapped = match::LoadMatchIndex(db);
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->objects.size(), Index().objects.size());
  EXPECT_EQ(mapped->Bytes(), Index().Bytes());
  const match::MatchResult r = match::MatchAddress(*mapped, "г. Муром, ул. Ленина, д. 5");
  EXPECT_EQ(match::MatchCode(r), "330000050000012");
  { std::ofstream(db, std::ios::app) << " changed"; }
  EXPECT_FALSE(match::LoadMatchIndex(db));
  fs::remove_all(dir);
}

TEST(MatchCli, CorrectIsTheMatchEngineWithJsonLines) {
  auto u = [](const char* cp1251) { return Cp1251ToUtf8(cp1251); };
  CliRun r = RunCli({"correct", "-"}, u("г. Муром, ул. Ленина, д. 5\n\nленина 12\n"));
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.size(), 3u);
  EXPECT_EQ(r.out[0], u("0\t330000050000012\t,602267,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,ЛЕНИНА УЛ,5,,"));
  EXPECT_EQ(r.out[1], "\t\t");
  EXPECT_EQ(r.out[2].substr(0, 2), "5\t");
  r = RunCli({"correct", "--json", "-"}, u("Ковров ул Ленина 1\n"));
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.size(), 1u);
  const auto j = nlohmann::json::parse(r.out[0]);
  EXPECT_EQ(j["parts"]["street"]["text"], u("ЛЕНИНА УЛ"));
  EXPECT_EQ(j["parts"]["house"], "1");
  r = RunCli({"correct", "--engine", "match", "--codes", "33", u("муром")}, "");
  EXPECT_NE(r.status, 0);
}

}  // namespace
}  // namespace norvik::test
