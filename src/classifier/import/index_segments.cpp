#include "classifier/import/index_segments.h"

#include <algorithm>
#include <functional>
#include <queue>

namespace norvik::classifier {

std::vector<IndexSegment> PostalIndexSegments(std::vector<std::pair<int32_t, int32_t>> ranges) {
  std::erase_if(ranges, [](const auto& r) { return r.first > r.second || r.second <= 0; });
  std::sort(ranges.begin(), ranges.end());
  ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());

  // Every place where the set of covering ranges can change.
  std::vector<int64_t> cuts;
  cuts.reserve(ranges.size() * 2);
  for (auto [lo, hi] : ranges) {
    cuts.push_back(lo);
    cuts.push_back(int64_t{hi} + 1);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  // Sweep: the ranges started so far, smallest IDXMAX on top; those ended are dropped
  // lazily when they reach the top.
  std::priority_queue<int32_t, std::vector<int32_t>, std::greater<>> open;
  std::vector<IndexSegment> out;
  size_t next = 0;
  for (size_t c = 0; c + 1 < cuts.size(); ++c) {
    const int64_t lo = cuts[c], hi = cuts[c + 1] - 1;
    while (next < ranges.size() && ranges[next].first <= lo) open.push(ranges[next++].second);
    while (!open.empty() && open.top() < lo) open.pop();
    if (open.empty()) continue;
    const int32_t narrowest = open.top();
    if (!out.empty() && out.back().narrowest == narrowest && int64_t{out.back().hi} + 1 == lo)
      out.back().hi = int32_t(hi);
    else
      out.push_back({int32_t(lo), int32_t(hi), narrowest});
  }
  return out;
}

}  // namespace norvik::classifier
