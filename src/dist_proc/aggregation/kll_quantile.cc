// dist_proc/aggregation/kll_quantile.cc
//
// Creation, adding, merging of sketches and the remaining aggregator
// operations. Serialization is in kll_quantile_state.cc.

#include "dist_proc/aggregation/kll_quantile.h"

#include <cmath>
#include <limits>
#include <utility>

#include "absl/base/call_once.h"
#include "absl/strings/str_cat.h"
#include "dist_proc/aggregation/internal/empty_result_iterator.h"
#include "dist_proc/aggregation/internal/pass_on_status.h"
#include "dist_proc/aggregation/public/value_type.h"
#include "tlog/log.h"
#include "util/task/source_location.h"

namespace dist_proc {
namespace aggregation {
namespace {

constexpr int64_t kMinK = 3;
constexpr int64_t kMaxK = 536870908;
constexpr int64_t kMinInvEps = 1;
constexpr int64_t kMaxInvEps = 200000000;
constexpr int64_t kMinInvDelta = 2;
constexpr int64_t kMaxInvDelta = 2000000000;

// Picks k by one of three routes: a positive o.k is taken as given, use_inv_eps_only derives it
// from inv_eps, and otherwise inv_eps and inv_delta both count. Fields that a route does not use
// go unchecked, so an explicit k passes even with inv_eps 0.
absl::StatusOr<int32_t> ComputeMaxCompactorSize(const KllQuantileOptions& o) {
  if (o.k > 0) {
    if (o.k < kMinK || o.k > kMaxK) {
      return absl::InvalidArgumentError(
          absl::StrCat("Provided k:", o.k, " but k needs to be >= ", kMinK,
                       " and <= ", kMaxK, "."));
    }
    return o.k;
  }
  if (o.inv_eps < kMinInvEps || o.inv_eps > kMaxInvEps) {
    return absl::InvalidArgumentError(absl::StrCat(
        "Provided inv_eps:", o.inv_eps, " but inv_eps needs to be >= ",
        kMinInvEps, " and <= ", kMaxInvEps, "."));
  }
  if (o.use_inv_eps_only) {
    // inv_eps 1000 gives 1180.87 * 2.50181113, rounded to k 2954; inv_eps 1 gives 3, the smallest
    // k allowed. The largest inv_eps yields about 793 million, which still fits int32_t, so the
    // check below sees the true value and refuses it.
    const int32_t k = static_cast<int32_t>(static_cast<int64_t>(
        std::round(std::pow(static_cast<double>(o.inv_eps), 1.02406713) *
                   2.50181113)));
    if (k < kMinK || k > kMaxK) {
      return absl::InvalidArgumentError(absl::StrCat(
          "Provided inv_eps (=", o.inv_eps,
          ") resulted in either too small or too large compactor size "
          "(expected at least ",
          kMinK, " and at most ", kMaxK, " but obtained ", k,
          "). Please increase or decrease the size of inv_eps."));
    }
    return k;
  }
  if (o.inv_delta < kMinInvDelta || o.inv_delta > kMaxInvDelta) {
    return absl::InvalidArgumentError(absl::StrCat(
        "Provided inv_delta:", o.inv_delta, " but inv_delta needs to be >= ",
        kMinInvDelta, " and <= ", kMaxInvDelta, "."));
  }
  // Rounds inv_eps * sqrt(log2(inv_delta)) to a power of two by rounding its exponent. For 1000
  // and 100000 the product is about 4075.5 and its log2 11.99, so n is 12 and k 4096. An inv_delta
  // of at least 2 keeps the root at 1 or more, so n cannot go negative.
  const long n = std::lround(std::log2(
      static_cast<double>(o.inv_eps) *
      std::sqrt(std::log2(static_cast<double>(o.inv_delta)))));
  // n reaches 30 at the upper limits, and 2^30 fits uint32_t. As 2^29 lies just above kMaxK, 2^28
  // is the largest k this route returns; n of 0 or 1 gives a k below kMinK.
  uint32_t k = 1;
  for (long i = 0; i < n; ++i) k *= 2;
  if (k < kMinK || k > kMaxK) {
    return absl::InvalidArgumentError(absl::StrCat(
        "Provided inv_eps (=", o.inv_eps, ") and inv_delta (=", o.inv_delta,
        ") resulted in too small or too large compactor size (expected at "
        "least ",
        kMinK, " and at most ", kMaxK, " but obtained ", k,
        "). Please increase or decrease the size of inv_eps and/or "
        "inv_delta."));
  }
  return static_cast<int32_t>(k);
}

}  // namespace

absl::StatusOr<std::unique_ptr<KLLQuantile>> KLLQuantile::Create(
    const KllQuantileOptions& options) {
  // ComputeMaxCompactorSize treats a k that is not positive as absent, so a negative one has to be
  // refused here.
  if (options.k < 0) return absl::InvalidArgumentError("k must be >= 0");
  absl::StatusOr<int32_t> k = ComputeMaxCompactorSize(options);
  if (!k.ok()) return absl::Status(DIST_PROC_PASS_ON(k.status()));
  absl::BitGenRef* random = nullptr;
  // options is const, so a local copy provides the BitGenRef to point to; a null random tells the
  // constructor that no generator was given.
  std::optional<absl::BitGenRef> given = options.random_generator;
  if (given.has_value()) random = &*given;
  std::unique_ptr<KLLQuantile> sketch(new KLLQuantile(options, *k, random));
  // The KLLQuantile constructor does not reset the stack, so this has to happen before the sketch
  // is handed out.
  sketch->Reset();
  return sketch;
}

KLLQuantile::KLLQuantile(const KllQuantileOptions& options, int32_t k,
                         absl::BitGenRef* random)
    : encoding_version_(options.encoding_version),
      stack_(options.inv_eps, k, random) {}

void KLLQuantile::Reset() {
  // min_ and max_ keep their old values; a count of 0 marks them as meaningless until UpdateMinMax
  // overwrites them.
  num_values_ = 0;
  stack_.Reset();
  value_type_ = DefaultOpsType::INT64;
}

absl::StatusOr<int64_t> KLLQuantile::IncrementNumValues(
    int64_t increment) const {
  // Comparing with the room left avoids the overflow that adding first could cause: with
  // num_values_ one below the maximum, an increment of 1 passes and 2 is refused. Callers pass
  // increments of 0 or more. Nothing is stored here; the caller commits the sum once its own
  // checks are done.
  if (increment > std::numeric_limits<int64_t>::max() - num_values_) {
    return absl::OutOfRangeError(absl::StrCat(
        "Trying to add an item to a KLL instance whose number of added items "
        "already reached its maximum value: ",
        std::numeric_limits<int64_t>::max()));
  }
  return num_values_ + increment;
}

void KLLQuantile::UpdateMinMax(int64_t lo, int64_t hi) {
  // Has to run before the caller raises num_values_. Otherwise a first value of 42 would be
  // compared with the initial min_ of 0 and leave it there.
  if (num_values_ == 0) {
    min_ = lo;
    max_ = hi;
    return;
  }
  if (ops_.LessThan(lo, min_)) min_ = lo;
  if (ops_.LessThan(max_, hi)) max_ = hi;
}

absl::Status KLLQuantile::TryAdd(int64_t value) {
  // The count is checked before the stack is touched, so a refused add leaves the sketch as it
  // was.
  absl::StatusOr<int64_t> count = IncrementNumValues(1);
  if (!count.ok()) return DIST_PROC_PASS_ON(count.status());
  stack_.Add(value);
  UpdateMinMax(value, value);
  num_values_ = *count;
  return absl::OkStatus();
}

bool KLLQuantile::Add(const int64_t& value) {
  absl::Status status = TryAdd(value);
  if (status.ok()) return true;
  LOG(ERROR) << util::StatusText(status);
  return false;
}

absl::Status KLLQuantile::TryAddWeighted(int64_t value, int weight) {
  // An ignored weight returns OK, so AddWeighted reports true for it too.
  if (weight < 1) return absl::OkStatus();
  absl::StatusOr<int64_t> count = IncrementNumValues(weight);
  if (!count.ok()) return DIST_PROC_PASS_ON(count.status());
  stack_.AddWeighted(value, weight);
  UpdateMinMax(value, value);
  num_values_ = *count;
  return absl::OkStatus();
}

bool KLLQuantile::AddWeighted(const int64_t& value, int weight) {
  absl::Status status = TryAddWeighted(value, weight);
  if (status.ok()) return true;
  LOG(ERROR) << util::StatusText(status);
  return false;
}

absl::Status KLLQuantile::TryMergeFromAggregator(const KLLQuantile& other) {
  absl::StatusOr<int64_t> count = IncrementNumValues(other.num_values_);
  if (!count.ok()) return DIST_PROC_PASS_ON(count.status());
  // The last check before the first write; a merge refused here or above changes nothing.
  if (value_type_ != other.value_type_) {
    return absl::InvalidArgumentError(absl::StrCat(
        "ValueOps in this and the other aggregator must be compatible. "
        "Instead, this aggregator has value type ",
        ValueTypeName(value_type_),
        ", while the other aggregator has value type ",
        ValueTypeName(other.value_type_)));
  }
  // The higher version wins even when other is empty: merging a version 2 sketch into a version 1
  // sketch makes later states use version 2.
  encoding_version_ = std::max(encoding_version_, other.encoding_version_);
  // An empty sketch may still carry min_ and max_ from before a Reset, and those must not widen
  // the range here.
  if (other.num_values_ == 0) return absl::OkStatus();
  UpdateMinMax(other.min_, other.max_);
  num_values_ = *count;
  stack_.MergeFrom(other.stack_);
  return absl::OkStatus();
}

bool KLLQuantile::MergeFromAggregator(const KLLQuantile& other) {
  absl::Status status = TryMergeFromAggregator(other);
  if (status.ok()) return true;
  LOG(ERROR) << "Error merging from aggregator: " << util::StatusText(status);
  return false;
}

int64_t KLLQuantile::MemoryUsage() {
  // sizeof already includes the stack_ object itself; what the stack reports comes on top.
  return static_cast<int64_t>(sizeof(KLLQuantile)) + stack_.ExtraMemoryUsage();
}

AggregatorStatsProto KLLQuantile::GetStats() { return AggregatorStatsProto(); }

std::unique_ptr<AggregatorResultIterator<int64_t>>
KLLQuantile::NewResultIterator() {
  return std::make_unique<internal::EmptyResultIterator<int64_t>>();
}

const EmptyResult& KLLQuantile::Result() {
  // One object is shared by all sketches and never destroyed, so the returned reference outlives
  // them, even during program exit. call_once keeps concurrent first calls from creating two.
  static absl::once_flag once;
  static const EmptyResult* result = nullptr;
  absl::call_once(once, [] { result = new EmptyResult(); });
  return *result;
}

}  // namespace aggregation
}  // namespace dist_proc
