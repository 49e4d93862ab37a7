// pellan/games/metricsrecorder/histogram_buckets.cc

#include "pellan/games/metricsrecorder/histogram_buckets.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "util/math/saturating_arithmetic.h"

namespace pellan {
namespace games {
namespace metricsrecorder {

HistogramBuckets::HistogramBuckets(std::vector<int64_t> bounds)
    : bounds_(std::move(bounds)) {
  // Fewer than two bounds form no pair, so buckets_ stays empty and Add refuses every value.
  if (bounds_.size() >= 2) {
    buckets_.reserve(bounds_.size() - 1);
    for (size_t i = 0; i + 1 < bounds_.size(); ++i) {
      buckets_.push_back({bounds_[i], bounds_[i + 1], 0});
    }
  }
}

bool HistogramBuckets::Add(int64_t value) {
  if (buckets_.empty() || value < 0) return false;
  empty_ = false;
  // The buckets are adjacent and ascending: below the first bound nothing
  // holds the value; above it the first bucket whose end lies above the
  // value is the first that holds it.
  BucketCount* target = &buckets_.back();
  // A value below the first bound skips the search and stays with the last bucket: with bounds 5,
  // 10, 20, a 3 counts into [10, 20).
  if (value >= bounds_.front()) {
    const int64_t* ends = bounds_.data() + 1;
    for (size_t i = 0; i < buckets_.size(); ++i) {
      // Ends are exclusive: with bounds 0, 10, 20, a 10 fails 10 < 10 and lands in [10, 20).
      if (value < ends[i]) {
        target = &buckets_[i];
        break;
      }
    }
  }
  // Saturating, so a full count stays at its maximum and does not overflow.
  target->count = util::SaturatingAdd(target->count, 1);
  return true;
}

HistogramBuckets MakeExponentialBuckets(int32_t num_buckets, int32_t min_width,
                                        int64_t first_bound,
                                        int64_t last_bound) {
  std::vector<int64_t> bounds = {0};
  int64_t prev;
  int64_t n;
  if (first_bound >= 1) {
    bounds.push_back(first_bound);
    prev = first_bound;
    n = num_buckets;
  } else {
    bounds.push_back(min_width);
    prev = min_width;
    // The bucket from 0 to min_width is itself one of num_buckets, so one fewer remains to be laid
    // out.
    n = num_buckets - 1;
  }
  const double log_last = std::log(static_cast<double>(last_bound));
  // Here n is the number of buckets still to fit between prev and last_bound. The step is
  // recomputed from prev each time, so room taken by the minimum width is spread over the rest.
  // For (3, 10, 10, 1000), n = 3 gives 46 and n = 2 gives 214, so the bounds are 0, 10, 46, 214,
  // 1000 and the int64 maximum.
  for (; n >= 2; --n) {
    const double t = std::log(static_cast<double>(prev));
    const double x = std::exp(t + (log_last - t) / static_cast<double>(n));
    const int64_t rounded = static_cast<int64_t>(std::llround(x));
    const int64_t next = std::max(rounded, prev + min_width);
    bounds.push_back(next);
    prev = next;
  }
  bounds.push_back(last_bound);
  bounds.push_back(std::numeric_limits<int64_t>::max());
  return HistogramBuckets(std::move(bounds));
}

}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan
