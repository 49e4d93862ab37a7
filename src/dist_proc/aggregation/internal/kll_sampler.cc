// dist_proc/aggregation/internal/kll_sampler.cc

#include "dist_proc/aggregation/internal/kll_sampler.h"

#include "absl/random/distributions.h"
#include "dist_proc/aggregation/internal/compactor_stack.h"

namespace dist_proc {
namespace aggregation {
namespace internal {

KLLSampler::KLLSampler(CompactorStack* owner) : owner_(owner) {}

void KLLSampler::AddOne(int64_t value) {
  ++weight_;
  // The count already includes `value`, so it replaces the item with probability 1 / weight_,
  // which keeps each value of the round equally likely; the first is always taken.
  if (absl::Uniform<int64_t>(owner_->random(), 0, weight_) == 0) item_ = value;
  if (weight_ == capacity_) {
    Emit();
    weight_ = 0;
  }
}

void KLLSampler::Add(int64_t value, int64_t weight) {
  while (weight >= 1) {
    const int64_t combined = weight_ + weight;
    if (combined < capacity_) {
      weight_ = combined;
      if (absl::Uniform<int64_t>(owner_->random(), 0, combined) < weight) {
        item_ = value;
      }
      return;
    }
    // Only capacity_ - weight_ of the weight fits this round, and that share sets the odds. With
    // capacity 4, weight_ 3 and weight 6, the value wins with probability 1/4, then 5 remains for
    // the next rounds.
    if (absl::Uniform<int64_t>(owner_->random(), 0, capacity_) <
        capacity_ - weight_) {
      item_ = value;
    }
    Emit();
    weight_ = 0;
    weight = combined - capacity_;
  }
}

void KLLSampler::DoubleCapacity() {
  if (log_capacity_ >= kMaxLogCapacity) return;
  capacity_ *= 2;
  ++log_capacity_;
}

void KLLSampler::Emit() { owner_->AppendToLevel(log_capacity_, item_); }

}  // namespace internal
}  // namespace aggregation
}  // namespace dist_proc
