// Insertion, merge, state encoding and variance throughput.
//
// Adds and merges run side by side with SortingStack, the compaction that
// sorts every level before halving it, on the same values and random bits,
// and print the ratio to it; a run whose levels differ from it fails.
// Figures mean something only in an optimized build (host-bench); take the
// median of --benchmark_repetitions.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "absl/random/bit_gen_ref.h"
#include "absl/random/distributions.h"
#include "benchmark/benchmark.h"
#include "dist_proc/aggregation/internal/compactor_stack.h"
#include "dist_proc/aggregation/internal/level_capacity.h"
#include "dist_proc/aggregation/kll_quantile.h"
#include "dist_proc/aggregation/variance.h"

namespace dist_proc {
namespace aggregation {
namespace {

using internal::CompactorStack;
using internal::LevelCapacity;

// Has to match the k that NewSketch gets from inv_eps 1000 and inv_delta 100000, since the level
// comparisons need equal capacities.
constexpr int32_t kK = 4096;  // The recorder's k.

// The stack as it compacted before runs were merged: each compaction sorts
// the whole level. Stacks without a sampler only (k 4096 holds about 10^9
// values before it needs one); `needs_sampler()` tells when that was hit.
class SortingStack {
 public:
  // Starts with one level because Add writes to levels_[0] without a check.
  SortingStack(int32_t k, absl::BitGenRef random) : k_(k), random_(random) {
    AddLevel();
  }

  void Add(int64_t value) {
    levels_[0].push_back(value);
    ++item_count_;
    CompressWhileNeeded();
  }

  void MergeFrom(const SortingStack& other) {
    // Items at index i stand for 2^i values in both stacks, so levels are joined index by index.
    // Compaction waits until all of them are in.
    for (size_t i = 0; i < other.levels_.size(); ++i) {
      while (levels_.size() <= i) AddLevel();
      const std::vector<int64_t>& from = other.levels_[i];
      levels_[i].insert(levels_[i].end(), from.begin(), from.end());
      item_count_ += static_cast<int64_t>(from.size());
    }
    CompressWhileNeeded();
  }

  const std::vector<std::vector<int64_t>>& levels() const { return levels_; }
  bool needs_sampler() const { return needs_sampler_; }

 private:
  void AddLevel() {
    levels_.emplace_back();
    // Capacity depends on the distance from the top, so a new top level moves the others one step
    // down. The set of distances gains just the largest one, which is why adding that single
    // capacity keeps total_capacity_ equal to the sum over all levels.
    const int32_t c = LevelCapacity(k_, static_cast<int>(levels_.size()) - 1);
    if (c == 0) needs_sampler_ = true;
    total_capacity_ += c;
  }

  int32_t CapacityOf(size_t i) const {
    // With three levels, index 0 lies 2 below the top and index 2 is the top itself, at distance
    // 0.
    return LevelCapacity(k_, static_cast<int>(levels_.size() - 1 - i));
  }

  // Level i + 1 must exist already: growing levels_ in here could invalidate the references to
  // both levels.
  void Compact(size_t i) {
    std::vector<int64_t>& level = levels_[i];
    std::sort(level.begin(), level.end());
    // One draw of 0 or 1 per compaction. The level comparisons rely on both kinds of stack using
    // up the same random bits in the same order.
    const size_t offset = absl::Uniform<int64_t>(random_, 0, 2);
    std::vector<int64_t>& above = levels_[i + 1];
    const size_t n = level.size();
    for (size_t p = offset; p < n; p += 2) above.push_back(level[p]);
    // Of five items, offset 0 keeps (5 + 1 - 0) / 2 = 3 and offset 1 keeps 2, so the count falls
    // by 2 or 3.
    item_count_ -= static_cast<int64_t>(n) -
                   static_cast<int64_t>((n + 1 - offset) / 2);
    level.clear();
  }

  void CompressWhileNeeded() {
    // When the items reach the summed capacity, at least one non-empty level has reached its own,
    // so each pass finds something to compact. Going from the bottom up lets items pushed into a
    // level count when that level is tested next.
    while (static_cast<int32_t>(item_count_) >= total_capacity_) {
      for (size_t i = 0; i < levels_.size(); ++i) {
        if (levels_[i].empty()) continue;
        if (static_cast<int64_t>(levels_[i].size()) < CapacityOf(i)) continue;
        // The top level has nothing above it to compact into. The added level also raises
        // total_capacity_, and the loop goes on to reach it because the size is read afresh.
        if (i + 1 == levels_.size()) AddLevel();
        Compact(i);
        // clear() keeps the buffer, so swapping with an empty vector is what releases the memory.
        std::vector<int64_t>().swap(levels_[i]);
        // Stopping as soon as the total fits leaves full levels further up as they are.
        if (static_cast<int32_t>(item_count_) < total_capacity_) return;
      }
    }
  }

  std::vector<std::vector<int64_t>> levels_;
  int32_t k_;
  int64_t total_capacity_ = 0;
  int64_t item_count_ = 0;
  absl::BitGenRef random_;
  bool needs_sampler_ = false;
};

// Levels as sorted multisets, for comparing stacks.
std::vector<std::vector<int64_t>> Sorted(std::vector<std::vector<int64_t>> levels) {
  // Order within a level carries no meaning here, and empty levels at the top are dropped so that
  // they do not count as a difference.
  for (auto& level : levels) std::sort(level.begin(), level.end());
  while (!levels.empty() && levels.back().empty()) levels.pop_back();
  return levels;
}

std::unique_ptr<KLLQuantile> NewSketch(int32_t encoding_version = 1,
                                       absl::BitGenRef* random = nullptr) {
  KllQuantileOptions o;
  o.inv_eps = 1000;
  o.inv_delta = 100000;
  o.encoding_version = encoding_version;
  // Without a given generator the sketch seeds its own, so FullSketch repeats its values from run
  // to run but not its compaction choices.
  if (random != nullptr) o.random_generator = *random;
  // These fixed options give a valid k, so the result is dereferenced without a check.
  return *KLLQuantile::Create(o);
}

std::unique_ptr<KLLQuantile> FullSketch(uint64_t seed, int64_t n,
                                        int32_t encoding_version = 1) {
  auto s = NewSketch(encoding_version);
  std::mt19937_64 gen(seed);
  // The shift leaves 44 bits, so the values are non-negative and below 2^44.
  for (int64_t i = 0; i < n; ++i) s->Add(static_cast<int64_t>(gen() >> 20));
  return s;
}

template <typename F>
double SecondsOf(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

// Times per value, in ns, of `n` uniform values into a fresh stack of each
// kind; the iteration time is the sketch's.
void BM_KllAdd(benchmark::State& state) {
  const int64_t n = state.range(0);
  // Drawn before the loop so that generating values is not timed.
  std::vector<int64_t> values(n);
  std::mt19937_64 value_gen(1);
  for (int64_t& v : values) v = static_cast<int64_t>(value_gen() >> 20);
  double reference = 0, stack = 0, sketch = 0;
  for (auto _ : state) {
    // Equal seeds give all three the same compaction choices, without which their levels could not
    // be compared.
    std::mt19937_64 ref_gen(7), stack_gen(7), sketch_gen(7);
    SortingStack ref(kK, absl::BitGenRef(ref_gen));
    absl::BitGenRef stack_ref(stack_gen), sketch_ref(sketch_gen);
    CompactorStack cs(1000, kK, &stack_ref);
    cs.Reset();
    auto s = NewSketch(1, &sketch_ref);
    reference += SecondsOf([&] {
      for (int64_t v : values) ref.Add(v);
    });
    stack += SecondsOf([&] {
      for (int64_t v : values) cs.Add(v);
    });
    const double t = SecondsOf([&] {
      for (int64_t v : values) s->Add(v);
    });
    sketch += t;
    // The reported time covers the sketch's adds alone; set-up, the other two stacks and the check
    // below stay out of it.
    state.SetIterationTime(t);
    if (ref.needs_sampler() || Sorted(ref.levels()) != Sorted(cs.levels()) ||
        Sorted(ref.levels()) != Sorted(s->stack().levels())) {
      state.SkipWithError("levels differ from the sorting compaction's");
      return;
    }
  }
  // The sums hold seconds over all iterations: 0.5 s for one iteration of 10^7 values comes to 50
  // ns.
  const double per_value = 1e9 / (static_cast<double>(n) * state.iterations());
  state.counters["ns_per_value"] = sketch * per_value;
  state.counters["stack_ns_per_value"] = stack * per_value;
  state.counters["sorting_ns_per_value"] = reference * per_value;
  state.counters["ratio"] = sketch / reference;
  state.counters["stack_ratio"] = stack / reference;
  state.SetItemsProcessed(n * state.iterations());
}
BENCHMARK(BM_KllAdd)->Arg(10000000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Merging a full sketch into one that holds another (10^6 values each).
void BM_KllMergeFullSketches(benchmark::State& state) {
  constexpr int64_t kValues = 1000000;
  // Each sketch and its reference draw from separate generators with the same seed, so they stay
  // in step without sharing state.
  std::mt19937_64 gen_a(1), gen_b(2), ref_gen_a(1), ref_gen_b(2);
  absl::BitGenRef ref_a_random(ref_gen_a), ref_b_random(ref_gen_b);
  absl::BitGenRef a_random(gen_a), b_random(gen_b);
  auto a = NewSketch(1, &a_random);
  auto b = NewSketch(1, &b_random);
  SortingStack ref_a(kK, ref_a_random), ref_b(kK, ref_b_random);
  std::mt19937_64 values(3);
  for (int64_t i = 0; i < kValues; ++i) {
    const auto v = static_cast<int64_t>(values() >> 20);
    a->Add(v);
    ref_a.Add(v);
    const auto w = static_cast<int64_t>(values() >> 20);
    b->Add(w);
    ref_b.Add(w);
  }
  double reference = 0, merge = 0;
  uint64_t seed = 0;
  for (auto _ : state) {
    // A new seed per iteration varies the compaction choices, while target and reference still get
    // equal ones.
    ++seed;
    std::mt19937_64 gen(seed), ref_gen(seed);
    absl::BitGenRef random(gen);
    auto target = NewSketch(1, &random);
    SortingStack ref_target(kK, absl::BitGenRef(ref_gen));
    // Untimed: fills the target so that the timed merge meets a sketch that already counts 10^6
    // values.
    target->MergeFromAggregator(*a);
    ref_target.MergeFrom(ref_a);
    reference += SecondsOf([&] { ref_target.MergeFrom(ref_b); });
    const double t = SecondsOf([&] { target->MergeFromAggregator(*b); });
    merge += t;
    state.SetIterationTime(t);
    // The levels are compared in the first iteration alone; later iterations are just timed.
    if (seed == 1 && Sorted(ref_target.levels()) != Sorted(target->stack().levels())) {
      state.SkipWithError("levels differ from the sorting compaction's");
      return;
    }
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["us_per_merge"] = merge * 1e6 / iterations;
  state.counters["sorting_us_per_merge"] = reference * 1e6 / iterations;
  state.counters["ratio"] = merge / reference;
}
BENCHMARK(BM_KllMergeFullSketches)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_KllStateEncode(benchmark::State& state) {
  auto s = FullSketch(3, 1000000, static_cast<int32_t>(state.range(0)));
  AggregatorStateProto proto;
  int64_t items = 0;
  for (auto _ : state) {
    // Serializing sorts the levels in place, so from the second iteration on they are already in
    // order and the sort has little left to do.
    s->SerializeToProto(&proto);
    items += s->stack().item_count();
  }
  state.SetItemsProcessed(items);
}
BENCHMARK(BM_KllStateEncode)->Arg(1)->Arg(2)->Arg(3);

void BM_KllStateDecode(benchmark::State& state) {
  auto s = FullSketch(4, 1000000, static_cast<int32_t>(state.range(0)));
  AggregatorStateProto proto;
  s->SerializeToProto(&proto);
  int64_t items = 0;
  for (auto _ : state) {
    // A target that has been merged into is no longer empty, so each iteration needs a new one,
    // and creating it is part of the timed work.
    auto target = NewSketch();
    target->MergeFromProto(proto);
    items += s->stack().item_count();
  }
  state.SetItemsProcessed(items);
}
BENCHMARK(BM_KllStateDecode)->Arg(1)->Arg(2)->Arg(3);

void BM_VarianceAdd(benchmark::State& state) {
  Variance v;
  double x = 0;
  for (auto _ : state) {
    v.Add(x);
    x += 1.5;
  }
  // Using the mean keeps the compiler from dropping the adds as dead code.
  benchmark::DoNotOptimize(v.mean());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VarianceAdd);

}  // namespace
}  // namespace aggregation
}  // namespace dist_proc
