// dist_proc/aggregation/internal/compactor_stack.h
//
// The levels of a KLL sketch. An item on level i stands for 2^i values.
// Level capacities shrink by 2/3 per level from the top down; a full level
// is sorted and every other item (from a random offset) moves to the level
// above. Once the lowest compactor's capacity would drop below 3, that
// level is absorbed by a one-item weighted sampler (KLLSampler).
//
// After every public operation the stack holds fewer items than its total
// capacity. Not thread-safe.

#ifndef DIST_PROC_AGGREGATION_INTERNAL_COMPACTOR_STACK_H_
#define DIST_PROC_AGGREGATION_INTERNAL_COMPACTOR_STACK_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "absl/random/bit_gen_ref.h"
#include "absl/random/random.h"
#include "dist_proc/aggregation/internal/kll_sampler.h"
#include "dist_proc/aggregation/public/ops.h"

namespace dist_proc {
namespace aggregation {
namespace internal {

class CompactorStack {
 public:
  // Most levels a stack holds: an item on level 63 would weigh 2^63, more
  // than a sketch can count. Only states that claim far more weight than
  // their count could push a stack there; its top level then stays
  // uncompacted.
  static constexpr size_t kMaxLevels = 63;

  // An empty stack (no levels). Draws from `random` when given (it must
  // outlive the stack), else from a generator of its own seeded by the
  // system.
  CompactorStack(int64_t inv_eps, int32_t k, absl::BitGenRef* random);

  CompactorStack(const CompactorStack&) = delete;
  CompactorStack& operator=(const CompactorStack&) = delete;

  // Removes all levels and the sampler, then adds one level.
  void Reset();

  // Adds `value` with weight 1.
  void Add(int64_t value);
  // Adds `value` with `weight` >= 1.
  void AddWeighted(int64_t value, int64_t weight);

  // Merges another stack into this one.
  void MergeFrom(const CompactorStack& other);
  // Merges decoded levels (level i has weight 2^i) and a sampler state
  // (`sampler_log_capacity` 0 for none) into this stack. `state_k` and
  // `state_inv_eps` lower this stack's when there is more than one level.
  // The merged items are compacted only by the pass that follows the
  // merge, never while the stack grows to take them.
  void MergeFromState(const std::vector<std::vector<int64_t>>& levels,
                      int32_t state_k, int64_t state_inv_eps,
                      int sampler_log_capacity, int64_t sampler_item,
                      int64_t sampler_weight);

  // Sorts every level ascending.
  void SortLevels();

  // Appends `value` to `level`, adding levels as needed. Used by the
  // sampler to emit; compaction is left to the caller.
  void AppendToLevel(int level, int64_t value);

  // Bytes held beyond the stack object itself.
  int64_t ExtraMemoryUsage() const;

  absl::BitGenRef random() { return random_; }
  const std::vector<std::vector<int64_t>>& levels() const { return levels_; }
  const KLLSampler* sampler() const { return sampler_.get(); }
  int32_t k() const { return k_; }
  int64_t inv_eps() const { return inv_eps_; }
  int64_t total_capacity() const { return total_capacity_; }
  int64_t item_count() const { return item_count_; }

 private:
  void AddLevel();
  void GrowSampler();
  // Compacts level i into level i + 1 and releases level i's storage.
  void CompactLevel(size_t i);
  // The halving step: orders level i (merging the sorted runs it holds)
  // and moves every other item up.
  void Compact(size_t i);
  void CompressWhileNeeded();
  // Capacity of level i now; 0 for a level at or below the sampler.
  int32_t CapacityOf(size_t i) const;
  int sampler_log_capacity() const {
    return sampler_ ? sampler_->log_capacity() : 0;
  }

  std::vector<std::vector<int64_t>> levels_;
  int64_t inv_eps_;
  int32_t k_;
  // Sum of the capacities of the compactor levels, kept incrementally.
  int64_t total_capacity_ = 0;
  int64_t item_count_ = 0;
  int64_t item_bytes_ = 0;
  DefaultOps<int64_t> ops_;
  std::unique_ptr<absl::BitGen> owned_random_;
  absl::BitGenRef random_;
  std::unique_ptr<KLLSampler> sampler_;
};

}  // namespace internal
}  // namespace aggregation
}  // namespace dist_proc

#endif  // DIST_PROC_AGGREGATION_INTERNAL_COMPACTOR_STACK_H_
