// The word-match core: the vote tally, the choice of the object over a hand-filled match
// table, and the type words on the sample classifier.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "case_file.h"
#include "sample_db.h"
#include "test_check_util.h"
#include "wordindex/word_match.h"

namespace norvik::test {
namespace {

using wordindex::kConsumed;
using wordindex::kMaxVotes;
using wordindex::MatchVariant;
using wordindex::TVoteTally;
using wordindex::WordMatcher;

// Lets the matcher run without an engine: the pieces it would add to a result are recorded in call
// order, an object as "name/type" and plain text with a "raw:" prefix.
struct NoSteps : wordindex::MatchSteps {
  std::vector<std::string> out;
  void AppendObject(std::string_view name, std::string_view socr) override {
    out.push_back(std::string(name) + "/" + std::string(socr));
  }
  void AppendRaw(std::string_view text) override { out.push_back("raw:" + std::string(text)); }
};

// Only spaces are trimmed, and a blank part stays as an empty string so that later parts keep
// their positions: "12, ,7" gives "12", "" and "7". Empty input gives no parts.
std::vector<std::string> SplitOn(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::stringstream in(s);
  for (std::string p; std::getline(in, p, sep);) {
    std::size_t b = p.find_first_not_of(' '), e = p.find_last_not_of(' ');
    parts.push_back(b == std::string::npos ? std::string() : p.substr(b, e - b + 1));
  }
  return parts;
}

// AddVote returns true only when the name already had a vote. After 7, 5, 7 the name 7 has two
// votes, yet Count is 2 because it counts distinct names, and 7 keeps the first slot.
TEST(WordIndexVotes, CountsInOrderOfFirstVote) {
  TVoteTally t;
  EXPECT_FALSE(wordindex::AddVote(t, 7));
  EXPECT_FALSE(wordindex::AddVote(t, 5));
  EXPECT_TRUE(wordindex::AddVote(t, 7));
  EXPECT_EQ(wordindex::VoteCount(t, 7), 2);
  EXPECT_EQ(wordindex::VoteCount(t, 5), 1);
  EXPECT_EQ(wordindex::VoteCount(t, 9), 0);
  EXPECT_EQ(t.Count, 2);
  EXPECT_EQ(t.Pairs[0].first, 7);
}

// False is returned both for a first vote that is stored and for one dropped because the tally is
// full, so the dropped name is recognised by its vote count of 0.
TEST(WordIndexVotes, AFullTallyCountsNoNewName) {
  TVoteTally t;
  for (int i = 1; i <= kMaxVotes; ++i) wordindex::AddVote(t, i);
  EXPECT_EQ(t.Count, kMaxVotes);
  EXPECT_FALSE(wordindex::AddVote(t, kMaxVotes + 1));
  EXPECT_EQ(t.Count, kMaxVotes);
  EXPECT_EQ(wordindex::VoteCount(t, kMaxVotes + 1), 0);
  EXPECT_TRUE(wordindex::AddVote(t, kMaxVotes));  // present names still count
  EXPECT_EQ(wordindex::VoteCount(t, kMaxVotes), 2);
}

class WordMatchTest : public SampleDb {
 protected:
  NoSteps steps;
};

// A case gives the first and last position, the match table, the expected return value, the
// expected IDN and the positions consumed. In the table "-" leaves an entry untouched, "x"
// consumes it beforehand, and "12,15=40" sets candidates 12 and 15 with one-word name 40.
TEST_F(WordMatchTest, ChooseObject) {
  for (const Case& c : LoadCases("wordindex/wordindex_choose.txt")) {
    SCOPED_TRACE(c.where());
    WordMatcher m(S(), MatchVariant{}, TParsedAddress{}, TKladrCodes{}, steps);
    std::vector<std::string> tokens = SplitOn(c[2], ';');
    for (std::size_t p = 0; p < tokens.size(); ++p) {
      // Match entries are numbered from 1, like the words, so token 0 fills entry 1.
      wordindex::TWordMatch& e = m.M[static_cast<int>(p) + 1];
      std::string t = tokens[p];
      if (t == "-") continue;
      if (t == "x") {
        e.Consume();
        continue;
      }
      // The name is cut off before the candidates are split; "=40" therefore sets a name and no
      // candidates.
      std::size_t eq = t.find('=');
      if (eq != std::string::npos) {
        e.WordNameIdn = std::stoi(t.substr(eq + 1));
        t = t.substr(0, eq);
      }
      for (const std::string& idn : SplitOn(t, ','))
        if (!idn.empty()) e.Cands[e.CandCount++] = std::stoi(idn);
    }
    int first = std::stoi(c[0]), last = std::stoi(c[1]);
    EXPECT_EQ(m.ChooseObject(first, last), std::stoi(c[3]));
    EXPECT_EQ(m.IDN, std::stoi(c[4]));
    std::vector<int> consumed;
    // Entries consumed beforehand are skipped, so the list holds just what this call consumed.
    for (int p = 1; p <= static_cast<int>(tokens.size()); ++p)
      if (m.M[p].IDW == kConsumed && tokens[p - 1] != "x") {
        consumed.push_back(p);
        EXPECT_EQ(m.M[p].CandCount, kConsumed);
        EXPECT_EQ(m.M[p].IdS, kConsumed);
        EXPECT_EQ(m.M[p].WordNameIdn, kConsumed);
      }
    std::string got;
    for (int p : consumed) got += (got.empty() ? "" : ",") + std::to_string(p);
    EXPECT_EQ(got.empty() ? "-" : got, c[5]);
  }
}

// Marking may rewrite the words, so the text is compared as well as the type ids.
TEST_F(WordMatchTest, MarkTypeWords) {
  for (const Case& c : LoadCases("wordindex/wordindex_type_words.txt")) {
    SCOPED_TRACE(c.where() + ": " + U(c[1]));
    MatchVariant v;
    if (c[0] == "words") v = {.SkipNumbersBeforeTypes = true, .NumbersAloneInRegion = true};
    WordMatcher m(S(), v, TParsedAddress{}, TKladrCodes{}, steps);
    SplitWords(S().FWords, c[1]);
    const int n = S().FWords.Count;
    m.M.Clear();
    m.FillWordIds(1, n);
    m.MarkTypeWords(1, n);
    EXPECT_EQ(U(ConcatWords(S().FWords, 1, n)), U(c[2]));
    std::string marks;
    // Unmarked words are left out. Region and district ids are tested before the general positive
    // case, which would otherwise hide them behind "+".
    for (int p = 1; p <= n; ++p) {
      int32_t ids = m.M[p].IdS;
      if (ids == 0) continue;
      std::string v = ids == C().FRegionSocrId     ? "R"
                      : ids == C().FDistrictSocrId ? "D"
                      : ids == -2                  ? "-2"
                      : ids > 0                    ? "+"
                                                   : std::to_string(ids);
      marks += (marks.empty() ? "" : " ") + std::to_string(p) + ":" + v;
    }
    EXPECT_EQ(marks, c[3]);
    // A position above 0 names a word whose id must match a fresh lookup of its text after
    // marking; 0 skips this check.
    int again = std::stoi(c[4]);
    if (again > 0) {
      EXPECT_GT(m.M[again].IDW, 24);
      EXPECT_EQ(m.M[again].IDW, C().FindWord(S().FWords[again].Text()));
    }
  }
  S().CloseQueries();
}

// The region type of a region form is the connection's own, not a fixed number.
TEST_F(WordMatchTest, FormsTakeTheSessionsTypeIds) {
  // The connection's own ids are kept here and put back right after marking; the checks need only
  // the literals 9001 and 9002.
  const int32_t region = C().FRegionSocrId, district = C().FDistrictSocrId;
  C().FRegionSocrId = 9001;
  C().FDistrictSocrId = 9002;
  WordMatcher m(S(), MatchVariant{}, TParsedAddress{}, TKladrCodes{}, steps);
  SplitWords(S().FWords, "РАЙОНА ОБЛАСТИ");
  m.M.Clear();
  // The space between the two words is an entry too, so the words stand at 1 and 3.
  m.FillWordIds(1, 3);
  m.MarkTypeWords(1, 3);
  C().FRegionSocrId = region;
  C().FDistrictSocrId = district;
  EXPECT_EQ(m.M[1].IdS, 9002);
  EXPECT_EQ(m.M[3].IdS, 9001);
  S().CloseQueries();
}

}  // namespace
}  // namespace norvik::test
