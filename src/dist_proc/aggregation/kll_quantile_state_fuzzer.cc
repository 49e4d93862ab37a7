// libFuzzer target: parses arbitrary bytes as an AggregatorStateProto and
// merges it into KLL sketches, then round-trips the result.
//
// States that count more than 2^20 values are skipped: a state may hold up
// to num_values items, and larger ones would only measure the fuzzer's
// memory limit.

#include <cstddef>
#include <cstdint>
#include <random>

#include "absl/random/bit_gen_ref.h"
#include "dist_proc/aggregation/kll_quantile.h"
#include "dist_proc/aggregation/variance.h"

namespace {

using dist_proc::aggregation::AggregatorStateProto;
using dist_proc::aggregation::KllQuantileOptions;
using dist_proc::aggregation::KLLQuantile;

constexpr int64_t kMaxFuzzedValues = int64_t{1} << 20;

// Every state a merge produces reads back with its count.
void CheckRoundTrip(KLLQuantile& sketch, std::mt19937_64& gen) {
  AggregatorStateProto written;
  if (!sketch.TrySerializeToProto(&written).ok()) __builtin_trap();
  auto options = KLLQuantile::OptionsFromProto(written);
  if (!options.ok()) __builtin_trap();
  options->random_generator = absl::BitGenRef(gen);
  auto copy = KLLQuantile::Create(*options);
  if (!copy.ok()) return;  // A state's k may lie outside what Create takes.
  if (!(*copy)->TryMergeFromProto(written).ok()) __builtin_trap();
  if ((*copy)->num_values() != sketch.num_values()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AggregatorStateProto state;
  if (!state.ParsePartialFromArray(data, static_cast<int>(size))) return 0;
  if (state.num_values() > kMaxFuzzedValues) return 0;
  std::mt19937_64 gen(size);

  // Into a sketch as the recorder configures it.
  KllQuantileOptions recorder;
  recorder.inv_eps = 1000;
  recorder.inv_delta = 100000;
  recorder.random_generator = absl::BitGenRef(gen);
  auto sketch = KLLQuantile::Create(recorder);
  if (!sketch.ok()) __builtin_trap();
  (*sketch)->Add(17);
  if ((*sketch)->TryMergeFromProto(state).ok()) CheckRoundTrip(**sketch, gen);

  // Into a sketch made from the state's own options.
  auto options = KLLQuantile::OptionsFromProto(state);
  if (options.ok()) {
    options->random_generator = absl::BitGenRef(gen);
    auto own = KLLQuantile::Create(*options);
    if (own.ok() && (*own)->TryMergeFromProto(state).ok()) {
      CheckRoundTrip(**own, gen);
    }
  }

  dist_proc::aggregation::Variance variance;
  variance.MergeFromProto(state);
  return 0;
}
