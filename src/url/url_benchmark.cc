// Canonicalization speed over a generated corpus of varied URLs, against a
// floor measured in the same run.
//
// The floor copies each input into a new std::string: the least that building
// a URL object takes (read the text, allocate the owned text, write it).
// Canonical texts are about as long as their inputs, so the floor moves the
// same bytes and makes the same allocation per URL, without looking at them.
// The two passes alternate in every iteration, so that the load of the
// machine bears on both alike; the ratio is canonicalization over floor.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "url/canonical_url.h"
#include "url/testing/url_inputs.h"

namespace url {
namespace {

const std::vector<std::string>& Corpus() {
  static const std::vector<std::string>* const corpus =
      new std::vector<std::string>(testing::MakeVariedUrls(100000));
  return *corpus;
}

template <typename Pass>
double SecondsOf(const Pass& pass) {
  const auto start = std::chrono::steady_clock::now();
  pass();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                       start)
      .count();
}

void BM_CanonicalizeCorpus(benchmark::State& state) {
  const std::vector<std::string>& corpus = Corpus();
  double canonical_seconds = 0, floor_seconds = 0;
  for (auto _ : state) {
    floor_seconds += SecondsOf([&corpus] {
      for (const std::string& text : corpus) {
        std::string owned(text.data(), text.size());
        benchmark::DoNotOptimize(owned.data());
      }
    });
    const double seconds = SecondsOf([&corpus] {
      for (const std::string& text : corpus) {
        CanonicalUrl url(text);
        benchmark::DoNotOptimize(url.IsValid());
      }
    });
    canonical_seconds += seconds;
    state.SetIterationTime(seconds);
  }
  const double urls = static_cast<double>(state.iterations() * corpus.size());
  state.SetItemsProcessed(static_cast<int64_t>(urls));
  state.counters["ns_per_url"] = benchmark::Counter(
      canonical_seconds * 1e9 / urls, benchmark::Counter::kAvgThreads);
  state.counters["floor_ns_per_url"] = benchmark::Counter(
      floor_seconds * 1e9 / urls, benchmark::Counter::kAvgThreads);
  state.counters["ratio_to_floor"] = benchmark::Counter(
      canonical_seconds / floor_seconds, benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_CanonicalizeCorpus)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Threads(1)
    ->Threads(8);

void BM_CanonicalizeUploadAddress(benchmark::State& state) {
  const std::string text = "https://logs.service.example/log?hasfast=true";
  for (auto _ : state) {
    CanonicalUrl url(text);
    benchmark::DoNotOptimize(url.IsValid());
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_CanonicalizeUploadAddress);

}  // namespace
}  // namespace url
