// dist_proc/aggregation/variance.cc

#include "dist_proc/aggregation/variance.h"

#include <limits>

#include "dist_proc/aggregation/internal/empty_result_iterator.h"
#include "dist_proc/aggregation/proto/variance.pb.h"
#include "util/math/saturating_arithmetic.h"

namespace dist_proc {
namespace aggregation {

void Variance::Reset() {
  num_values_ = 0;
  mean_ = 0;
  scaled_variance_ = 0;
}

bool Variance::Add(const double& value) {
  // At the int64 limit a value can no longer be counted.
  if (num_values_ == std::numeric_limits<int64_t>::max()) return true;
  const int64_t n = num_values_ + 1;
  // delta uses the mean before this value and the factor below uses the mean after it, so the
  // order of these steps matters. Adding 1, 2 and 3 moves the mean through 1, 1.5 and 2 and the
  // scaled variance through 0, 0.5 and 2.
  const double delta = value - mean_;
  mean_ = delta / static_cast<double>(n) + mean_;
  scaled_variance_ = (value - mean_) * delta + scaled_variance_;
  num_values_ = n;
  return true;
}

void Variance::Merge(int64_t count, double mean, double scaled_variance) {
  const double a = static_cast<double>(count);
  const double b = static_cast<double>(num_values_);
  // The count stops at the int64 limit; the means are still weighed by the
  // exact total.
  const int64_t c = util::SaturatingAdd(count, num_values_);
  // Two empty sides would divide 0 by 0 and leave NaN in the mean.
  if (c == 0) return;
  const double total =
      c == std::numeric_limits<int64_t>::max() ? a + b : static_cast<double>(c);
  // Must be taken before mean_ is overwritten. Merging counts 2 and 2 with means 1 and 5 and
  // scaled variances 2 and 2 gives delta 4, mean 12 / 4 = 3 and scaled variance 16 * 2 * 2 / 4 + 2
  // + 2 = 20.
  const double delta = mean - mean_;
  mean_ = (mean_ * b + mean * a) / total;
  scaled_variance_ = ((delta * delta) * b * a) / total + scaled_variance +
                     scaled_variance_;
  num_values_ = c;
}

bool Variance::MergeFromAggregator(const Variance& other) {
  // The arguments are passed by value, so merging an object with itself reads its state before
  // Merge changes it.
  Merge(other.num_values_, other.mean_, other.scaled_variance_);
  return true;
}

bool Variance::MergeFromProto(const AggregatorStateProto& state) {
  // num_values_ starts at 0 and never goes negative, so max - num_values_ cannot overflow, as
  // adding the two counts could.
  if (state.encoding_version() != 1 || state.type() != VARIANCE ||
      state.num_values() < 0 || !state.HasExtension(variance_state) ||
      state.num_values() > std::numeric_limits<int64_t>::max() - num_values_) {
    return false;
  }
  const VarianceStateProto& v = state.GetExtension(variance_state);
  Merge(state.num_values(), v.mean(), v.scaled_variance());
  return true;
}

bool Variance::SerializeToProto(AggregatorStateProto* state) {
  if (state == nullptr) return false;
  state->Clear();
  // encoding_version stays unset after Clear, and MergeFromProto reads that as version 1.
  state->set_type(VARIANCE);
  state->set_num_values(num_values_);
  VarianceStateProto* v = state->MutableExtension(variance_state);
  v->set_mean(mean_);
  v->set_scaled_variance(scaled_variance_);
  return true;
}

int64_t Variance::MemoryUsage() { return sizeof(Variance); }

AggregatorStatsProto Variance::GetStats() {
  AggregatorStatsProto stats;
  stats.set_num_values(num_values_);
  VarianceStatsProto* v = stats.MutableExtension(variance_stats);
  v->set_mean(mean_);
  v->set_variance(Result());
  return stats;
}

std::unique_ptr<AggregatorResultIterator<double>> Variance::NewResultIterator() {
  return std::make_unique<internal::EmptyResultIterator<double>>();
}

// The reference points at result_, which the next call to Result or GetStats overwrites, so copy
// the value to keep it.
const double& Variance::Result() {
  result_ = num_values_ < 2
                ? 0.0
                : scaled_variance_ / static_cast<double>(num_values_ - 1);
  return result_;
}

}  // namespace aggregation
}  // namespace dist_proc
