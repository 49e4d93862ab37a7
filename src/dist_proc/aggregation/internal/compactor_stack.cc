// dist_proc/aggregation/internal/compactor_stack.cc

#include "dist_proc/aggregation/internal/compactor_stack.h"

#include <algorithm>
#include <utility>

#include "absl/random/distributions.h"
#include "absl/types/span.h"
#include "dist_proc/aggregation/internal/level_capacity.h"
#include "dist_proc/aggregation/internal/sorted_runs.h"

namespace dist_proc {
namespace aggregation {
namespace internal {
namespace {

// Keeps a stream of weighted values in bounded space by repeatedly halving full levels. Single
// values go to level 0, or to the sampler once there is one; CompressWhileNeeded then compacts
// from the bottom up until item_count_ is under total_capacity_. AddLevel and GrowSampler can call
// into each other: a new level may leave the lowest compactor too small to keep, and absorbing the
// top level requires a new one above it. Reset must run before the first Add, because the
// constructor creates no levels.
constexpr int64_t kItemBytes = sizeof(int64_t);

absl::BitGenRef BindRandom(absl::BitGenRef* given,
                           std::unique_ptr<absl::BitGen>* owned) {
  if (given != nullptr) return *given;
  *owned = std::make_unique<absl::BitGen>();
  return absl::BitGenRef(**owned);
}

}  // namespace

// owned_random_ is declared before random_ in the class, so it is already constructed when
// BindRandom fills it. Swapping the declarations would break this.
CompactorStack::CompactorStack(int64_t inv_eps, int32_t k,
                               absl::BitGenRef* random)
    : inv_eps_(inv_eps), k_(k), random_(BindRandom(random, &owned_random_)) {}

void CompactorStack::Reset() {
  total_capacity_ = 0;
  levels_.clear();
  item_count_ = 0;
  item_bytes_ = 0;
  sampler_.reset();
  // Comes last because AddLevel works out its depth from levels_ and sampler_; with both cleared
  // the depth is 0.
  AddLevel();
}

int32_t CompactorStack::CapacityOf(size_t i) const {
  if (static_cast<int>(i) < sampler_log_capacity()) return 0;
  return LevelCapacity(k_, static_cast<int>(levels_.size() - 1 - i));
}

// Capacity depends on the distance from the top, so a new top level pushes each older one a step
// deeper. The sum therefore grows by just the capacity at the new greatest depth. When that is too
// small, the sampler takes over the lowest level instead and nothing is added.
void CompactorStack::AddLevel() {
  levels_.emplace_back();
  const int depth = static_cast<int>(levels_.size()) - 1 - sampler_log_capacity();
  const int32_t c = LevelCapacity(k_, depth);
  if (c >= kMinCompactorCapacity) {
    total_capacity_ += c;
  } else {
    GrowSampler();
  }
}

void CompactorStack::GrowSampler() {
  int absorbed;
  if (sampler_ == nullptr) {
    sampler_ = std::make_unique<KLLSampler>(this);
    absorbed = 0;
  } else {
    if (sampler_->log_capacity() >= KLLSampler::kMaxLogCapacity) return;
    absorbed = sampler_->log_capacity();
    sampler_->DoubleCapacity();
  }
  // The sampler now covers this level, so its items have to move up.
  CompactLevel(absorbed);
}

void CompactorStack::CompactLevel(size_t i) {
  if (i + 1 == levels_.size()) {
    if (levels_.size() == kMaxLevels) return;
    AddLevel();
  }
  Compact(i);
  // Compact empties the level but keeps its buffer; the swap frees it.
  std::vector<int64_t>().swap(levels_[i]);
}

void CompactorStack::Compact(size_t i) {
  std::vector<int64_t>& level = levels_[i];
  const auto less = [this](int64_t a, int64_t b) { return ops_.LessThan(a, b); };
  const size_t m = SortToTwoRuns(absl::MakeSpan(level), less);
  const size_t offset = absl::Uniform<int64_t>(random_, 0, 2);
  AppendEveryOtherOfMerge(level, m, offset, less, &levels_[i + 1]);
  const size_t n = level.size();
  // With 7 items, offset 0 keeps 4 and offset 1 keeps 3. Each kept item counts double one level
  // up, so 7 units of weight become 8 or 6, which averages to 7 over the random offset.
  const int64_t kept = static_cast<int64_t>((n + 1 - offset) / 2);
  const int64_t dropped = static_cast<int64_t>(n) - kept;
  item_count_ -= dropped;
  item_bytes_ -= kItemBytes * dropped;
  level.clear();
}

void CompactorStack::CompressWhileNeeded() {
  while (static_cast<int32_t>(item_count_) >= total_capacity_) {
    bool compacted = false;
    for (size_t i = 0; i < levels_.size(); ++i) {
      // A level below the sampler has capacity 0, so without this test an empty one would count as
      // full and be compacted again and again.
      if (levels_[i].empty()) continue;
      if (static_cast<int64_t>(levels_[i].size()) < CapacityOf(i)) continue;
      if (i + 1 == levels_.size()) {
        if (levels_.size() == kMaxLevels) continue;
        AddLevel();
      }
      Compact(i);
      std::vector<int64_t>().swap(levels_[i]);
      compacted = true;
      if (static_cast<int32_t>(item_count_) < total_capacity_) return;
    }
    // Only a stack stuck at kMaxLevels finds nothing to compact.
    if (!compacted) return;
  }
}

void CompactorStack::AppendToLevel(int level, int64_t value) {
  while (levels_.size() <= static_cast<size_t>(level)) AddLevel();
  levels_[level].push_back(value);
  ++item_count_;
  item_bytes_ += kItemBytes;
}

void CompactorStack::Add(int64_t value) {
  if (sampler_ != nullptr) {
    sampler_->AddOne(value);
  } else {
    levels_[0].push_back(value);
    ++item_count_;
    item_bytes_ += kItemBytes;
  }
  if (static_cast<int32_t>(item_count_) >= total_capacity_) CompressWhileNeeded();
}

void CompactorStack::AddWeighted(int64_t value, int64_t weight) {
  int64_t q = weight;
  int base = 0;
  if (sampler_ != nullptr) {
    // Splits the weight into a remainder for the sampler and whole units of its capacity, whose
    // binary digits pick the levels. With capacity 4 (base 2), weight 13 gives the sampler 1 and
    // leaves q = 3, so the value lands on levels 2 and 3: 1 + 4 + 8 = 13.
    const int64_t c = sampler_->capacity();
    base = sampler_->log_capacity();
    sampler_->Add(value, weight % c);
    q = weight / c;
    if (q == 0) {
      // The sampler may have emitted an item, so the count still needs checking.
      CompressWhileNeeded();
      return;
    }
  }
  for (int b = 0; q != 0; ++b, q >>= 1) {
    if (q & 1) AppendToLevel(base + b, value);
  }
  CompressWhileNeeded();
}

void CompactorStack::MergeFrom(const CompactorStack& other) {
  const KLLSampler* theirs = other.sampler_.get();
  // A sampler with no pending weight is passed as none, so that it doesn't force this stack's
  // sampler to grow.
  const bool holds_weight = theirs != nullptr && theirs->weight() > 0;
  MergeFromState(other.levels_, other.k_, other.inv_eps_,
                 holds_weight ? theirs->log_capacity() : 0,
                 holds_weight ? theirs->item() : 0,
                 holds_weight ? theirs->weight() : 0);
}

void CompactorStack::MergeFromState(const std::vector<std::vector<int64_t>>& levels,
                                    int32_t state_k, int64_t state_inv_eps,
                                    int sampler_log_capacity,
                                    int64_t sampler_item,
                                    int64_t sampler_weight) {
  // Growing the sampler and adding levels compacts levels of this stack
  // only: merged items are appended (and the merged sampler weight added)
  // after the stack has its final shape, so that only CompressWhileNeeded
  // compacts them. Compacting a merged one-item level on the way could
  // otherwise drop every item the stack would hold.
  if (sampler_log_capacity > 0) {
    // The requested size must be within the sampler's maximum, because GrowSampler does nothing
    // once that is reached and the loop waits for growth.
    const int64_t needed = int64_t{1} << sampler_log_capacity;
    while (sampler_ == nullptr || sampler_->capacity() < needed) GrowSampler();
  }
  if (levels.size() > 1) {
    k_ = std::min(k_, state_k);
    inv_eps_ = std::min(inv_eps_, state_inv_eps);
  }
  while (levels_.size() < levels.size()) AddLevel();
  if (sampler_log_capacity > 0) sampler_->Add(sampler_item, sampler_weight);
  for (size_t i = 0; i < levels.size(); ++i) {
    const std::vector<int64_t>& from = levels[i];
    levels_[i].insert(levels_[i].end(), from.begin(), from.end());
    item_count_ += static_cast<int64_t>(from.size());
    item_bytes_ += kItemBytes * static_cast<int64_t>(from.size());
  }
  CompressWhileNeeded();
}

void CompactorStack::SortLevels() {
  const auto less = [this](int64_t a, int64_t b) { return ops_.LessThan(a, b); };
  for (auto& level : levels_) SortRuns(absl::MakeSpan(level), less);
}

int64_t CompactorStack::ExtraMemoryUsage() const {
  int64_t bytes = static_cast<int64_t>(levels_.capacity() *
                                       sizeof(std::vector<int64_t>)) +
                  item_bytes_;
  // item_bytes_ already covers the used slots, so only spare room is added: 4 items in a buffer
  // for 8 give 32 bytes there and 32 here.
  for (const auto& level : levels_) {
    bytes += kItemBytes * static_cast<int64_t>(level.capacity() - level.size());
  }
  if (sampler_ != nullptr) bytes += sizeof(KLLSampler);
  if (owned_random_ != nullptr) bytes += sizeof(absl::BitGen);
  return bytes;
}

}  // namespace internal
}  // namespace aggregation
}  // namespace dist_proc
