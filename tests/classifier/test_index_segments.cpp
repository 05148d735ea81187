// The postal index line cut into segments with the narrowest range serving each.
#include <gtest/gtest.h>

#include <random>

#include "classifier/import/index_segments.h"

namespace norvik::classifier {
namespace {

std::string Show(const std::vector<IndexSegment>& segs) {
  std::string r;
  for (auto& s : segs)
    r += (r.empty() ? "" : " ") + std::to_string(s.lo) + "-" + std::to_string(s.hi) + ":" +
         std::to_string(s.narrowest);
  return r;
}

TEST(IndexSegments, NestedRangesGiveTheInnermostAndGapsNothing) {
  // A region 600000..602999 with a district 601600..601699 holding a town 601650..601650,
  // a second region 603000..603010, objects without an index (0..0).
  auto segs = PostalIndexSegments({{600000, 602999},
                                   {601600, 601699},
                                   {601650, 601650},
                                   {0, 0},
                                   {0, 0},
                                   {603000, 603010},
                                   {603000, 603010}});
  EXPECT_EQ(Show(segs),
            "600000-601599:602999 601600-601649:601699 601650-601650:601650 "
            "601651-601699:601699 601700-602999:602999 603000-603010:603010");
}

TEST(IndexSegments, EmptyAndDegenerateInput) {
  EXPECT_EQ(Show(PostalIndexSegments({})), "");
  EXPECT_EQ(Show(PostalIndexSegments({{0, 0}, {5, 4}})), "");
  EXPECT_EQ(Show(PostalIndexSegments({{7, 7}})), "7-7:7");
  EXPECT_EQ(Show(PostalIndexSegments({{1, 3}, {4, 6}})), "1-3:3 4-6:6");
}

// Against the definition, index by index, on random nested and overlapping ranges.
TEST(IndexSegments, AgreeWithTheSmallestCoveringIdxMaxEverywhere) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 50; ++round) {
    std::vector<std::pair<int32_t, int32_t>> ranges;
    int n = 1 + int(rng() % 12);
    for (int i = 0; i < n; ++i) {
      int32_t lo = 1 + int32_t(rng() % 60), hi = lo + int32_t(rng() % 20);
      ranges.emplace_back(lo, hi);
    }
    auto segs = PostalIndexSegments(ranges);
    for (int32_t x = 0; x <= 90; ++x) {
      int32_t want = 0;
      for (auto [lo, hi] : ranges)
        if (lo <= x && x <= hi && (want == 0 || hi < want)) want = hi;
      int32_t got = 0;
      for (auto& s : segs)
        if (s.lo <= x && x <= s.hi) got = s.narrowest;
      ASSERT_EQ(got, want) << "index " << x << " round " << round;
    }
  }
}

}  // namespace
}  // namespace norvik::classifier
