// pellan/games/metricsrecorder/statistics_aggregator.h
//
// `StatisticsAggregator` summarizes the int64 values of one summarized
// metric: a count, a running variance and a KLL quantile sketch. Values are
// added one by one or merged from a `StatisticsProto` computed elsewhere;
// `GetStatistics` extracts the summary for a batch. Not thread-safe.

#ifndef PELLAN_GAMES_METRICSRECORDER_STATISTICS_AGGREGATOR_H_
#define PELLAN_GAMES_METRICSRECORDER_STATISTICS_AGGREGATOR_H_

#include <cstdint>
#include <memory>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "dist_proc/aggregation/kll_quantile.h"
#include "dist_proc/aggregation/variance.h"
#include "pellan/games/metricsrecorder/statistics.pb.h"

namespace pellan {
namespace games {
namespace metricsrecorder {

// The quantile sketch of summarized metrics.
using Int64Quantile = dist_proc::aggregation::KLLQuantile;

// The sketch options of new summarized keys: inv_eps 1000, inv_delta
// 100000, k derived, encoding version 1.
dist_proc::aggregation::KllQuantileOptions DefaultSummarizedOptions();

class StatisticsAggregator {
 public:
  // Creates an aggregator whose sketch uses `options`. Fails with the
  // sketch's creation error when it refuses the options.
  static absl::StatusOr<std::unique_ptr<StatisticsAggregator>> Create(
      const dist_proc::aggregation::KllQuantileOptions& options);

  StatisticsAggregator(const StatisticsAggregator&) = delete;
  StatisticsAggregator& operator=(const StatisticsAggregator&) = delete;

  // Adds one value to the sketch, the variance and the count.
  void Add(int64_t value);

  // Merges a summary computed elsewhere. Refuses, changing nothing, a
  // summary whose `num_values` is negative or differs from its sketch's
  // count, and any sketch or variance state that does not merge.
  absl::Status Merge(const StatisticsProto& statistics);

  // Extracts count, mean, scaled variance and sketch state, all four set.
  // Fails with an internal error when the parts disagree on the count.
  absl::StatusOr<StatisticsProto> GetStatistics();

  // The number of values absorbed (added plus merged counts).
  int64_t num_values() const { return num_values_; }

 private:
  StatisticsAggregator(std::unique_ptr<Int64Quantile> quantiles,
                       std::unique_ptr<dist_proc::aggregation::Variance> variance);

  std::unique_ptr<Int64Quantile> quantiles_;
  std::unique_ptr<dist_proc::aggregation::Variance> variance_;
  int64_t num_values_ = 0;
};

}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan

#endif  // PELLAN_GAMES_METRICSRECORDER_STATISTICS_AGGREGATOR_H_
