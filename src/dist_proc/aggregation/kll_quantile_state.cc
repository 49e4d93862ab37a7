// dist_proc/aggregation/kll_quantile_state.cc
//
// Writing a KLLQuantile's state, and validating and merging a serialized
// state into a sketch.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "dist_proc/aggregation/internal/kll_level_codecs.h"
#include "dist_proc/aggregation/internal/kll_sampler.h"
#include "dist_proc/aggregation/internal/pass_on_status.h"
#include "dist_proc/aggregation/kll_quantile.h"
#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"
#include "dist_proc/aggregation/public/value_type.h"
#include "tlog/log.h"
#include "util/task/source_location.h"

namespace dist_proc {
namespace aggregation {
namespace {

using Compactor = KllQuantilesStateProto::Compactor;

// A stack never holds more levels (more would need a sampler of capacity
// 2^63), so states with more are refused.
constexpr int kMaxCompactors = internal::CompactorStack::kMaxLevels;
constexpr int64_t kMaxRunLengthK = 536870911;

// Longest run length a reader of a state with this k accepts.
int64_t MaxRunLength(int32_t k) {
  // The cap on k keeps the result at or below 2147483644, within int32_t; k 4096 gives 16384.
  // Writer and reader share this limit, so the runs of a level that PrefersRunLength accepts are
  // not too long when the state is read back.
  return 4 * std::min<int64_t>(k, kMaxRunLengthK);
}

// A state decoded and validated, not yet merged.
struct ParsedState {
  // When this is 0, parsing stops once k and inv_eps are copied, and the remaining fields keep
  // their defaults.
  int64_t num_values = 0;
  int32_t k = 0;
  int64_t inv_eps = 0;
  int64_t min = 0;
  int64_t max = 0;
  std::vector<std::vector<int64_t>> levels;
  // 0 means that the state has no sampler; the weight is then 0 as well.
  int sampler_log_capacity = 0;
  int64_t sampler_item = 0;
  int64_t sampler_weight = 0;
};

// Decodes value bytes that must hold exactly one varint64.
bool DecodeValue(const DefaultOps<int64_t>& ops, const std::string& bytes,
                 int64_t* value) {
  // The result must equal the full length, so bytes left over after the first value are refused.
  // The empty string needs its own test, since a result of 0 would equal its size.
  return ops.DecodeFromBytes(absl::MakeConstSpan(bytes.data(), bytes.size()),
                             value) == static_cast<int>(bytes.size()) &&
         !bytes.empty();
}

// Decodes one level holding at most `max_items` values (a state never holds
// more items than it counts values).
absl::Status DecodeLevel(const Compactor& compactor, int64_t max_run_length,
                         int64_t max_items, std::vector<int64_t>* level) {
  // The cases that break out of the switch report through ok and name their field in error. The
  // exit after the switch uses that same message for a level that decoded but holds too many
  // values.
  bool ok = false;
  const char* error = "";
  switch (compactor.compactor_values_case()) {
    case Compactor::kPackedValues:
      ok = internal::DecodePacked(compactor.packed_values(), level);
      error = "Error while parsing packed_values in compactors.";
      break;
    case Compactor::kDiffEncodedPackedValues:
      ok = internal::DecodeDiffEncodedPacked(
          compactor.diff_encoded_packed_values(), level);
      error = "Error while parsing diff_encoded_packed_values in compactors.";
      break;
    case Compactor::kDiffEncodedPackedValuesWithRlePreference:
      // Read by the same decoder as the field above. The separate field records that the writer
      // used version 3, which InferEncodingVersion relies on.
      ok = internal::DecodeDiffEncodedPacked(
          compactor.diff_encoded_packed_values_with_rle_preference(), level);
      error = "Error while parsing diff_encoded_packed_values in compactors.";
      break;
    case Compactor::kOtherValues:
      ok = internal::DecodeNonPackable(compactor.other_values().values(),
                                       level);
      error = "Error while parsing other_values in compactors.";
      break;
    case Compactor::kDeltaRunLengthEncodedValues:
      // A few bytes of run lengths can stand for a huge number of values, so the limits go into
      // the decoder instead of being checked on the finished vector.
      return DIST_PROC_PASS_ON(internal::DecodeDeltaRunLength(
          compactor.delta_run_length_encoded_values(), level, max_run_length,
          max_items));
    // EncodeLevel selects a field even for an empty level, so a compactor without one is refused,
    // not read as empty.
    case Compactor::COMPACTOR_VALUES_NOT_SET:
      return absl::InvalidArgumentError("Unsupported compactor encountered.");
  }
  if (ok && static_cast<int64_t>(level->size()) <= max_items) {
    return absl::OkStatus();
  }
  // Drops partly decoded or surplus values, so a level that fails here comes back empty.
  level->clear();
  return absl::InvalidArgumentError(error);
}

absl::Status ParseKllState(const AggregatorStateProto& state,
                           ParsedState* parsed) {
  // Fills parsed as the checks proceed, so after an error it may be half filled and the caller has
  // to discard it. No sketch is touched here, which lets TryMergeFromProto refuse a malformed
  // state without side effects.
  const DefaultOps<int64_t> ops;
  if (state.type() != KLL_QUANTILES || !state.HasExtension(kll_quantiles_state)) {
    return absl::InvalidArgumentError("No kll quantiles state in proto.");
  }
  const KllQuantilesStateProto& kll = state.GetExtension(kll_quantiles_state);
  parsed->num_values = state.num_values();
  parsed->k = kll.k();
  parsed->inv_eps = kll.inv_eps();
  // A state written from an empty sketch has no min, max or compactors, so it is accepted before
  // the checks that demand them. Its k and inv_eps go unchecked.
  if (parsed->num_values == 0) return absl::OkStatus();
  if (parsed->num_values < 0) {
    return absl::InvalidArgumentError(absl::StrCat(
        "Invalid num_values found in proto. Expected num_values to be "
        "non-negative but found: ",
        parsed->num_values));
  }
  if (kll.inv_eps() < 1) {
    return absl::InvalidArgumentError(absl::StrCat(
        "Invalid approximation precision (epsilon) found in proto. inv_eps "
        "found in proto: ",
        kll.inv_eps(), " but inv_eps needs to be >= ", 1, "."));
  }
  if (kll.k() < 3) {
    return absl::InvalidArgumentError(absl::StrCat(
        "Invalid max compactor size (k) found in proto. k found in proto: ",
        kll.k(), " but k needs to be >= ", 3, "."));
  }
  if (!kll.has_min()) {
    return absl::InvalidArgumentError("No min found in non-empty proto.");
  }
  if (!kll.has_max()) {
    return absl::InvalidArgumentError("No max in non-empty proto.");
  }
  if (!DecodeValue(ops, kll.min(), &parsed->min)) {
    return absl::InvalidArgumentError("Error while parsing min.");
  }
  if (!DecodeValue(ops, kll.max(), &parsed->max)) {
    return absl::InvalidArgumentError("Error while parsing max.");
  }
  // Comes before the resize below, so the number of levels allocated stays bounded.
  if (kll.compactors_size() > kMaxCompactors) {
    return absl::InvalidArgumentError(absl::StrCat(
        "Invalid number of compactors found in proto. Expected at most ",
        kMaxCompactors, " but found: ", kll.compactors_size()));
  }
  const int64_t max_run_length = MaxRunLength(kll.k());
  int64_t items = 0;
  parsed->levels.resize(kll.compactors_size());
  // Each level may use only the count that earlier levels left over: with num_values 100 and 60
  // items in level 0, level 1 may hold at most 40. The total therefore cannot exceed num_values,
  // and the remainder passed on cannot go negative.
  for (int i = 0; i < kll.compactors_size(); ++i) {
    absl::Status status =
        DecodeLevel(kll.compactors(i), max_run_length,
                    parsed->num_values - items, &parsed->levels[i]);
    if (!status.ok()) return DIST_PROC_PASS_ON(status);
    items += static_cast<int64_t>(parsed->levels[i].size());
  }
  // At least one level must hold an item. The sampler has not been looked at yet, so weight held
  // there does not make up for empty levels.
  if (items == 0) {
    return absl::InvalidArgumentError(absl::StrCat(
        "All compactors in the provided proto are empty but num_values was: ",
        parsed->num_values, ". Expected num_values to be 0."));
  }
  const KllQuantilesStateProto::Sampler& sampler = kll.sampler();
  if (sampler.has_sampled_item() &&
      !DecodeValue(ops, sampler.sampled_item(), &parsed->sampler_item)) {
    return absl::InvalidArgumentError("Error while parsing sampled item.");
  }
  const int32_t log_capacity = sampler.log_capacity();
  const int64_t weight = sampler.sampled_weight();
  // A log capacity of 0 stands for no sampler, and then there is nothing that could hold a weight.
  if (log_capacity == 0 && weight != 0) {
    return absl::InvalidArgumentError(
        "Sampler is not initialized but sampled_weight is not zero.");
  }
  // Must come before the shift below, which is defined and stays positive in int64_t only for
  // exponents from 0 to 62.
  if (log_capacity < 0 || log_capacity > internal::KLLSampler::kMaxLogCapacity) {
    return absl::InvalidArgumentError(absl::StrCat(
        "Invalid sampler log capacity. Must be in [0, 62] but was ",
        log_capacity));
  }
  if (log_capacity >= 1) {
    // The held weight counts values that no item stands for yet, so it
    // cannot exceed the values the items leave over.
    const int64_t capacity = int64_t{1} << log_capacity;
    // With log_capacity 3, num_values 100 and 98 items, the capacity is 8 but just 2 values are
    // left over, so the limit is 2.
    const int64_t limit = std::min(capacity, parsed->num_values - items);
    if (weight < 0 || weight > limit) {
      return absl::InvalidArgumentError(
          absl::StrCat("Invalid sampler weight. Must be in [0, ", limit,
                       "] but was ", weight));
    }
  }
  parsed->sampler_log_capacity = log_capacity;
  parsed->sampler_weight = weight;
  return absl::OkStatus();
}

// The first compactor speaks for the whole state. Version 3 chooses between two fields level by
// level, so both map back to 3. Non-packable values and a state without compactors map to 1.
int32_t InferEncodingVersion(const KllQuantilesStateProto& kll) {
  if (kll.compactors_size() == 0) return 1;
  switch (kll.compactors(0).compactor_values_case()) {
    case Compactor::kDiffEncodedPackedValues:
      return 2;
    case Compactor::kDeltaRunLengthEncodedValues:
    case Compactor::kDiffEncodedPackedValuesWithRlePreference:
      return 3;
    default:
      return 1;
  }
}

// Whether the run-length encoding suits an ascending level: at least 2
// values within a range it can express, more equal adjacent pairs than half
// the values, and no run longer than a reader accepts.
bool PrefersRunLength(const std::vector<int64_t>& level, int64_t max_run) {
  // The size test comes first because front() and back() need a value. In an ascending level they
  // are the smallest and largest, and subtracting them as unsigned gives the true distance even
  // where the signed difference would overflow, as from INT64_MIN to INT64_MAX.
  if (level.size() < 2 || static_cast<uint64_t>(level.back()) -
                                  static_cast<uint64_t>(level.front()) >=
                              (uint64_t{1} << 62)) {
    return false;
  }
  size_t pairs = 0;
  int64_t run = 1;
  for (size_t j = 0; j + 1 < level.size(); ++j) {
    if (level[j] == level[j + 1]) {
      ++pairs;
      // For k 4096 the limit is 16384, so a run of 16385 equal values sends the level to the diff
      // encoding.
      if (++run > max_run) return false;
    } else {
      run = 1;
    }
  }
  // 5 5 5 5 has 3 equal pairs among 4 values and qualifies, as 3 > 2; 5 5 5 9 has 2 pairs and does
  // not.
  return pairs > level.size() / 2;
}

// Expects an ascending level, which the caller gets from SortLevels. Calling a mutable accessor
// selects that oneof field even when the level is empty, which both DecodeLevel and
// InferEncodingVersion depend on.
void EncodeLevel(const std::vector<int64_t>& level, int32_t encoding_version,
                 int64_t max_run, const DefaultOps<int64_t>& ops,
                 Compactor* compactor) {
  switch (encoding_version) {
    case 1:
      internal::EncodePacked(level, compactor->mutable_packed_values());
      return;
    case 2:
      internal::EncodeDiffEncodedPacked(
          level, compactor->mutable_diff_encoded_packed_values());
      return;
    case 3:
      if (PrefersRunLength(level, max_run)) {
        // The range check above makes this encoding succeed.
        internal::EncodeDeltaRunLength(
            level, compactor->mutable_delta_run_length_encoded_values())
            .IgnoreError();
      } else {
        internal::EncodeDiffEncodedPacked(
            level,
            compactor->mutable_diff_encoded_packed_values_with_rle_preference());
      }
      return;
    default: {
      Compactor::NonPackableValues* values = compactor->mutable_other_values();
      // One string per value, in the same byte form as min and max.
      for (int64_t v : level) ops.AppendToString(v, values->add_values());
      return;
    }
  }
}

}  // namespace

absl::StatusOr<KllQuantileOptions> KLLQuantile::OptionsFromProto(
    const AggregatorStateProto& state) {
  if (state.type() != KLL_QUANTILES) {
    return absl::InvalidArgumentError(
        absl::StrCat("Aggregator is of type ", AggregatorType_Name(state.type()),
                     "; expected KLL_QUANTILES"));
  }
  if (!state.HasExtension(kll_quantiles_state)) {
    return absl::InvalidArgumentError(
        "AggregatorStateProto missing kll_quantiles_state extension");
  }
  const KllQuantilesStateProto& kll = state.GetExtension(kll_quantiles_state);
  KllQuantileOptions options;
  options.inv_eps = kll.inv_eps();
  // TrySerializeToProto writes no inv_delta, so it cannot be restored from the state. Create reads
  // this value only when k is 0.
  options.inv_delta = 100000;
  // A k above 0 makes Create skip the derivation, so the new sketch gets the state's k itself, and
  // inv_eps is carried along without affecting it.
  options.k = kll.k();
  options.use_inv_eps_only = false;
  options.encoding_version = InferEncodingVersion(kll);
  return options;
}

absl::Status KLLQuantile::TrySerializeToProto(AggregatorStateProto* state) {
  if (state == nullptr) {
    return absl::InvalidArgumentError("aggregator_state is nullptr");
  }
  // Besides removing old fields, this leaves min and max empty for the appends below; DecodeValue
  // accepts just one value in each.
  state->Clear();
  state->set_type(KLL_QUANTILES);
  state->set_num_values(num_values_);
  if (value_type_ != 0) state->set_value_type(value_type_);
  KllQuantilesStateProto* kll = state->MutableExtension(kll_quantiles_state);
  kll->set_k(stack_.k());
  kll->set_inv_eps(stack_.inv_eps());
  // An empty sketch writes its parameters alone, which matches the early return for a zero count
  // in ParseKllState.
  if (num_values_ == 0) return absl::OkStatus();
  ops_.AppendToString(min_, kll->mutable_min());
  ops_.AppendToString(max_, kll->mutable_max());
  // The diff and run-length encodings work on ascending values, and PrefersRunLength takes the
  // first and last as the extremes, so this must precede EncodeLevel.
  stack_.SortLevels();
  for (const std::vector<int64_t>& level : stack_.levels()) {
    EncodeLevel(level, encoding_version_, MaxRunLength(stack_.k()), ops_,
                kll->add_compactors());
  }
  // A stack without a sampler writes none, which reads back as log capacity 0.
  if (const internal::KLLSampler* sampler = stack_.sampler()) {
    KllQuantilesStateProto::Sampler* out = kll->mutable_sampler();
    // At weight 0 there is no held item to save, but the capacity is still written so that a
    // reader learns of the sampler.
    if (sampler->weight() != 0) {
      ops_.AppendToString(sampler->item(), out->mutable_sampled_item());
      out->set_sampled_weight(sampler->weight());
    }
    out->set_log_capacity(sampler->log_capacity());
  }
  return absl::OkStatus();
}

bool KLLQuantile::SerializeToProto(AggregatorStateProto* state) {
  absl::Status status = TrySerializeToProto(state);
  if (status.ok()) return true;
  LOG(ERROR) << "Error serializing to proto: " << util::StatusText(status);
  return false;
}

absl::Status KLLQuantile::TryMergeFromProto(const AggregatorStateProto& state) {
  if (value_type_ != state.value_type()) {
    return absl::InvalidArgumentError(absl::StrCat(
        "ValueOps in this and the serialized aggregator must be compatible. "
        "Instead, this aggregator has value type ",
        ValueTypeName(value_type_),
        ", while the serialized aggregator has value type ",
        ValueTypeName(state.value_type())));
  }
  // Parsing goes into a separate struct, and the count and options are checked after it, all
  // before the first change to the sketch. Once these steps have passed, nothing further can
  // return an error.
  ParsedState parsed;
  absl::Status status = ParseKllState(state, &parsed);
  if (!status.ok()) return DIST_PROC_PASS_ON(status);
  absl::StatusOr<int64_t> count = IncrementNumValues(parsed.num_values);
  if (!count.ok()) return DIST_PROC_PASS_ON(count.status());
  absl::StatusOr<KllQuantileOptions> options = OptionsFromProto(state);
  if (!options.ok()) return DIST_PROC_PASS_ON(options.status());
  // A state without compactors is taken as version 1, so it does not raise a sketch that is
  // already at 1 or above.
  encoding_version_ = std::max(encoding_version_, options->encoding_version);
  if (parsed.num_values == 0) return absl::OkStatus();
  // Reads num_values_ to tell whether the sketch was empty, so it has to come before the new count
  // is stored.
  UpdateMinMax(parsed.min, parsed.max);
  num_values_ = *count;
  // The state's own k and inv_eps go along, since they may differ from those of this sketch.
  stack_.MergeFromState(parsed.levels, parsed.k, parsed.inv_eps,
                        parsed.sampler_log_capacity, parsed.sampler_item,
                        parsed.sampler_weight);
  return absl::OkStatus();
}

bool KLLQuantile::MergeFromProto(const AggregatorStateProto& state) {
  // The reason for a failure goes to the log alone; a caller that needs it has to use
  // TryMergeFromProto.
  absl::Status status = TryMergeFromProto(state);
  if (status.ok()) return true;
  LOG(ERROR) << "Error merging from proto: " << util::StatusText(status);
  return false;
}

}  // namespace aggregation
}  // namespace dist_proc
