// The postal index line cut into segments, each with the narrowest object range serving it.
//
// The classifier's objects serve ranges IDX..IDXMAX of postal indexes; the lookup of an
// index wants the covering rows with the smallest IDXMAX first. Walking the IDXMAX index
// from the index upward finds the first covering row quickly when a narrow range serves
// the index, but for an index in a gap (served only by its region, or by nothing) the walk
// passes every narrower range above it. With the smallest covering IDXMAX known up front,
// the lookup starts its walk there.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

namespace norvik::classifier {

struct IndexSegment {
  int32_t lo = 0, hi = 0;  // indexes lo..hi, inclusive
  int32_t narrowest = 0;  // the smallest IDXMAX among the ranges covering all of them
};

// Segments covering exactly the indexes that some range covers, in increasing order,
// adjacent segments with the same narrowest IDXMAX merged. Ranges with lo > hi or hi <= 0
// are ignored (objects without an index carry 0..0).
std::vector<IndexSegment> PostalIndexSegments(std::vector<std::pair<int32_t, int32_t>> ranges);

}  // namespace norvik::classifier
