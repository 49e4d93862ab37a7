// dist_proc/aggregation/internal/kll_sampler.h
//
// The one-item weighted sampler that stands for the lowest levels of a KLL
// compactor stack once those levels would hold fewer than 3 items. It keeps
// one item chosen with probability proportional to weight among the values
// it saw, and emits it into level log_capacity of its stack each time the
// gathered weight reaches its capacity 2^log_capacity.

#ifndef DIST_PROC_AGGREGATION_INTERNAL_KLL_SAMPLER_H_
#define DIST_PROC_AGGREGATION_INTERNAL_KLL_SAMPLER_H_

#include <cstdint>

#include "dist_proc/aggregation/public/ops.h"

namespace dist_proc {
namespace aggregation {
namespace internal {

class CompactorStack;

class KLLSampler {
 public:
  // Largest log capacity: a sampler of log capacity 62 emits items of
  // weight 2^62; one more doubling would not fit int64.
  static constexpr int kMaxLogCapacity = 62;

  // A sampler of capacity 2 (log capacity 1) with nothing gathered.
  explicit KLLSampler(CompactorStack* owner);

  // Adds `value` with weight 1.
  void AddOne(int64_t value);
  // Adds `value` with `weight`; nothing for weight < 1.
  void Add(int64_t value, int64_t weight);
  // Doubles the capacity (log capacity + 1), up to kMaxLogCapacity.
  void DoubleCapacity();

  int64_t item() const { return item_; }
  int64_t weight() const { return weight_; }
  int64_t capacity() const { return capacity_; }
  int log_capacity() const { return log_capacity_; }

 private:
  // Hands the sampled item to the stack with weight = capacity.
  void Emit();

  int64_t item_ = 0;
  int64_t weight_ = 0;  // In [0, capacity) between operations.
  int64_t capacity_ = 2;
  int log_capacity_ = 1;
  CompactorStack* owner_;
  DefaultOps<int64_t> ops_;
};

}  // namespace internal
}  // namespace aggregation
}  // namespace dist_proc

#endif  // DIST_PROC_AGGREGATION_INTERNAL_KLL_SAMPLER_H_
