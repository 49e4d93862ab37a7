// Insertion, merge, state encoding and variance throughput.

#include <cstdint>
#include <memory>
#include <random>

#include "benchmark/benchmark.h"
#include "dist_proc/aggregation/kll_quantile.h"
#include "dist_proc/aggregation/variance.h"

namespace dist_proc {
namespace aggregation {
namespace {

std::unique_ptr<KLLQuantile> NewSketch(int32_t encoding_version = 1) {
  KllQuantileOptions o;
  o.inv_eps = 1000;
  o.inv_delta = 100000;
  o.encoding_version = encoding_version;
  return *KLLQuantile::Create(o);
}

std::unique_ptr<KLLQuantile> FullSketch(uint64_t seed, int64_t n,
                                        int32_t encoding_version = 1) {
  auto s = NewSketch(encoding_version);
  std::mt19937_64 gen(seed);
  for (int64_t i = 0; i < n; ++i) s->Add(static_cast<int64_t>(gen() >> 20));
  return s;
}

void BM_KllAdd(benchmark::State& state) {
  auto s = NewSketch();
  std::mt19937_64 gen(1);
  for (auto _ : state) s->Add(static_cast<int64_t>(gen() >> 20));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KllAdd);

void BM_KllMergeFullSketches(benchmark::State& state) {
  auto a = FullSketch(1, 1000000);
  auto b = FullSketch(2, 1000000);
  for (auto _ : state) {
    state.PauseTiming();
    auto target = NewSketch();
    target->MergeFromAggregator(*a);
    state.ResumeTiming();
    target->MergeFromAggregator(*b);
  }
}
BENCHMARK(BM_KllMergeFullSketches);

void BM_KllStateEncode(benchmark::State& state) {
  auto s = FullSketch(3, 1000000, static_cast<int32_t>(state.range(0)));
  AggregatorStateProto proto;
  int64_t items = 0;
  for (auto _ : state) {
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
  benchmark::DoNotOptimize(v.mean());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VarianceAdd);

}  // namespace
}  // namespace aggregation
}  // namespace dist_proc
