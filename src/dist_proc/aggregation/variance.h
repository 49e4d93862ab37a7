// dist_proc/aggregation/variance.h
//
// Variance: count, mean and sum of squared deviations (M2) of a stream of
// doubles, updated with Welford's method and merged exactly with the
// pairwise formula. Its state is an AggregatorStateProto of type VARIANCE
// carrying the `variance_state` extension.
//
//   Variance v;
//   for (double x : {1.0, 2.0, 3.0}) v.Add(x);
//   v.Result();  // 1.0, the sample variance
//
// Not thread-safe.

#ifndef DIST_PROC_AGGREGATION_VARIANCE_H_
#define DIST_PROC_AGGREGATION_VARIANCE_H_

#include <cstdint>
#include <memory>

#include "dist_proc/aggregation/proto/aggregator.pb.h"
#include "dist_proc/aggregation/public/aggregator.h"

namespace dist_proc {
namespace aggregation {

class Variance : public Aggregator<double, double, Variance> {
 public:
  Variance() = default;

  // Count, mean and scaled variance back to 0.
  void Reset() override;

  // Merges a state of type VARIANCE, encoding version 1, non-negative count
  // and with the `variance_state` extension, whose count added to this one's
  // fits int64; any other state returns false and changes nothing. Writes no log line.
  bool MergeFromProto(const AggregatorStateProto& state) override;

  // Writes type, count and `variance_state`; false for a null `state`.
  bool SerializeToProto(AggregatorStateProto* state) override;

  int64_t MemoryUsage() override;

  // Always true.
  bool Add(const double& value) override;
  bool MergeFromAggregator(const Variance& other) override;

  // num_values and `variance_stats` {mean, variance = Result()}.
  AggregatorStatsProto GetStats() override;
  std::unique_ptr<AggregatorResultIterator<double>> NewResultIterator()
      override;
  // The sample variance scaled_variance / (n - 1); 0 for fewer than 2 values.
  const double& Result() override;

  int64_t num_values() const { return num_values_; }
  double mean() const { return mean_; }
  double scaled_variance() const { return scaled_variance_; }

 private:
  void Merge(int64_t count, double mean, double scaled_variance);

  int64_t num_values_ = 0;
  double mean_ = 0;
  double scaled_variance_ = 0;
  double result_ = 0;
};

}  // namespace aggregation
}  // namespace dist_proc

#endif  // DIST_PROC_AGGREGATION_VARIANCE_H_
