// dist_proc/aggregation/kll_quantile.h
//
// KLLQuantile: a KLL streaming quantile sketch over 64-bit signed integers.
// It keeps a stack of compactor levels whose capacities shrink by 2/3 per
// level from the top down, halving a full level at random into the level
// above, with a one-item weighted sampler below the lowest level. Its state
// travels as the `kll_quantiles_state` extension of an AggregatorStateProto
// of type KLL_QUANTILES. The sketch offers no quantile queries here; its
// result type is EmptyResult.
//
//   KllQuantileOptions options;
//   options.inv_eps = 1000;
//   options.inv_delta = 100000;
//   auto sketch = KLLQuantile::Create(options);   // k = 4096
//   (*sketch)->Add(42);
//   AggregatorStateProto state;
//   (*sketch)->SerializeToProto(&state);
//
// Not thread-safe.

#ifndef DIST_PROC_AGGREGATION_KLL_QUANTILE_H_
#define DIST_PROC_AGGREGATION_KLL_QUANTILE_H_

#include <cstdint>
#include <memory>
#include <optional>

#include "absl/random/bit_gen_ref.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "dist_proc/aggregation/internal/compactor_stack.h"
#include "dist_proc/aggregation/proto/aggregator.pb.h"
#include "dist_proc/aggregation/public/aggregator.h"
#include "dist_proc/aggregation/public/ops.h"

namespace dist_proc {
namespace aggregation {

struct KllQuantileOptions {
  // Inverse of the approximation precision (1/epsilon).
  int64_t inv_eps = 0;
  // Inverse of the failure probability (1/delta).
  int64_t inv_delta = 0;
  // Maximum compactor size; 0 derives it from inv_eps (and inv_delta).
  int32_t k = 0;
  // Derive k from inv_eps alone.
  bool use_inv_eps_only = false;
  // Source of random bits, not owned; it must outlive the sketch. Absent:
  // the sketch owns a generator seeded by the system.
  std::optional<absl::BitGenRef> random_generator;
  // Level encoding of serialized states: 1 packed, 2 diff-encoded, 3
  // run-length where it pays, anything else non-packable values.
  int32_t encoding_version = 1;
};

class KLLQuantile
    : public WeightedAggregator<int64_t, int, EmptyResult, KLLQuantile> {
 public:
  // Creates an empty sketch. InvalidArgument when the options give no k in
  // [3, 536870908] (see the messages in the implementation).
  static absl::StatusOr<std::unique_ptr<KLLQuantile>> Create(
      const KllQuantileOptions& options);

  // Creation options that reproduce the parameters of a serialized state
  // (inv_delta 100000, encoding version inferred from the first compactor).
  // InvalidArgument when the state is not a KLL_QUANTILES state.
  static absl::StatusOr<KllQuantileOptions> OptionsFromProto(
      const AggregatorStateProto& state);

  KLLQuantile(const KLLQuantile&) = delete;
  KLLQuantile& operator=(const KLLQuantile&) = delete;

  // Back to one empty level; k, inv_eps, the encoding version and the
  // generator stay.
  void Reset() override;

  // Merges a serialized state. Fails (and changes nothing) on a state of
  // another value type, a malformed state, or a count overflow. The bool
  // form logs "Error merging from proto: " and the status.
  bool MergeFromProto(const AggregatorStateProto& state) override;
  absl::Status TryMergeFromProto(const AggregatorStateProto& state) override;

  // Writes the state; sorts every level in place. Fails only for a null
  // `state`. The bool form logs "Error serializing to proto: " and the
  // status.
  bool SerializeToProto(AggregatorStateProto* state) override;
  absl::Status TrySerializeToProto(AggregatorStateProto* state) override;

  int64_t MemoryUsage() override;

  // Adds one value. OutOfRange once 2^63 - 1 values were counted.
  bool Add(const int64_t& value) override;
  absl::Status TryAdd(int64_t value);

  // Adds `value` with `weight`; a weight below 1 is ignored.
  bool AddWeighted(const int64_t& value, int weight) override;
  absl::Status TryAddWeighted(int64_t value, int weight);

  // Merges another sketch. Fails on different value types or a count
  // overflow; the bool form logs "Error merging from aggregator: ".
  bool MergeFromAggregator(const KLLQuantile& other) override;
  absl::Status TryMergeFromAggregator(const KLLQuantile& other) override;

  // An empty AggregatorStatsProto.
  AggregatorStatsProto GetStats() override;
  std::unique_ptr<AggregatorResultIterator<int64_t>> NewResultIterator()
      override;
  const EmptyResult& Result() override;

  int64_t num_values() const { return num_values_; }
  int64_t min() const { return min_; }
  int64_t max() const { return max_; }
  int32_t k() const { return stack_.k(); }
  int64_t inv_eps() const { return stack_.inv_eps(); }
  int32_t encoding_version() const { return encoding_version_; }
  int32_t value_type() const { return value_type_; }
  const internal::CompactorStack& stack() const { return stack_; }

 private:
  KLLQuantile(const KllQuantileOptions& options, int32_t k,
              absl::BitGenRef* random);

  // The checked sum num_values + increment; OutOfRange on overflow.
  absl::StatusOr<int64_t> IncrementNumValues(int64_t increment) const;
  // Takes over or widens min and max.
  void UpdateMinMax(int64_t lo, int64_t hi);

  DefaultOps<int64_t> ops_;
  int64_t min_ = 0;
  int64_t max_ = 0;
  int64_t num_values_ = 0;
  int32_t value_type_ = DefaultOpsType::INT64;
  int32_t encoding_version_;
  internal::CompactorStack stack_;
};

}  // namespace aggregation
}  // namespace dist_proc

#endif  // DIST_PROC_AGGREGATION_KLL_QUANTILE_H_
