// pellan/games/metricsrecorder/histogram_buckets.h
//
// `HistogramBuckets` counts the values of one histogram metric in fixed
// buckets between two flushes; `MakeExponentialBuckets` builds bucket bounds
// that grow geometrically but never by less than a minimum width; a
// `HistogramBucketTable` maps event codes to their bucket templates.

#ifndef PELLAN_GAMES_METRICSRECORDER_HISTOGRAM_BUCKETS_H_
#define PELLAN_GAMES_METRICSRECORDER_HISTOGRAM_BUCKETS_H_

#include <cstdint>
#include <vector>

#include "absl/container/flat_hash_map.h"

namespace pellan {
namespace games {
namespace metricsrecorder {

// One bucket: values in [range_start, range_end), and how many were counted.
struct BucketCount {
  int64_t range_start = 0;
  int64_t range_end = 0;
  int64_t count = 0;

  friend bool operator==(const BucketCount& a, const BucketCount& b) {
    return a.range_start == b.range_start && a.range_end == b.range_end &&
           a.count == b.count;
  }
};

class HistogramBuckets {
 public:
  // No bounds and no buckets: counts nothing.
  HistogramBuckets() = default;
  // One bucket per adjacent pair of the ascending `bounds`, all counts 0.
  explicit HistogramBuckets(std::vector<int64_t> bounds);

  // Counts `value` into the first bucket that holds it, or into the last
  // bucket when it lies at or above the last bound. Returns false, counting
  // nothing, for a negative value or when there are no buckets.
  bool Add(int64_t value);

  const std::vector<int64_t>& bounds() const { return bounds_; }
  const std::vector<BucketCount>& buckets() const { return buckets_; }
  // True until a value has been counted.
  bool empty() const { return empty_; }

 private:
  std::vector<int64_t> bounds_;
  std::vector<BucketCount> buckets_;
  bool empty_ = true;
};

// Event code to the bucket template (all counts 0) of that code.
using HistogramBucketTable = absl::flat_hash_map<int64_t, HistogramBuckets>;

// Builds `num_buckets` buckets from `first_bound` (or from 0 when it is 0) to
// `last_bound`, each bound a geometric step above the previous one but at
// least `min_width` above it, plus a bucket from 0 to a positive
// `first_bound` and an overflow bucket from `last_bound` to the largest
// int64. Requires `first_bound` >= 0 and parameters that keep every interior
// bound below `last_bound`.
HistogramBuckets MakeExponentialBuckets(int32_t num_buckets, int32_t min_width,
                                        int64_t first_bound,
                                        int64_t last_bound);

}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan

#endif  // PELLAN_GAMES_METRICSRECORDER_HISTOGRAM_BUCKETS_H_
