// pellan/games/metricsrecorder/statistics_aggregator.cc

#include "pellan/games/metricsrecorder/statistics_aggregator.h"

#include <utility>

#include "absl/strings/str_cat.h"
#include "dist_proc/aggregation/proto/aggregator.pb.h"
#include "dist_proc/aggregation/proto/variance.pb.h"
#include "util/math/saturating_arithmetic.h"
#include "util/task/status_builder.h"

// Passes `status` on with the location of the line that does so.
#define PASS_ON(status) ::util::StatusBuilder((status))

namespace pellan {
namespace games {
namespace metricsrecorder {

using ::dist_proc::aggregation::AggregatorStateProto;

// Keeps one stream of int64 values in three parallel forms, a quantile sketch, a variance and a
// plain count, and converts them to and from a summary message. Adding or merging feeds all three,
// so their counts have to move together; extraction compares them and returns an error instead of
// a summary when they differ. Merging therefore compares the incoming counts before it touches any
// state. The default options leave k at 0, which has the sketch derive it.
dist_proc::aggregation::KllQuantileOptions DefaultSummarizedOptions() {
  dist_proc::aggregation::KllQuantileOptions options;
  options.inv_eps = 1000;
  options.inv_delta = 100000;
  options.k = 0;
  options.use_inv_eps_only = false;
  options.encoding_version = 1;
  return options;
}

absl::StatusOr<std::unique_ptr<StatisticsAggregator>>
StatisticsAggregator::Create(
    const dist_proc::aggregation::KllQuantileOptions& options) {
  // The sketch comes first because it alone can refuse the options; on failure no aggregator is
  // built.
  auto quantiles = Int64Quantile::Create(options);
  if (!quantiles.ok()) return quantiles.status();
  return std::unique_ptr<StatisticsAggregator>(new StatisticsAggregator(
      std::move(*quantiles), std::make_unique<dist_proc::aggregation::Variance>()));
}

StatisticsAggregator::StatisticsAggregator(
    std::unique_ptr<Int64Quantile> quantiles,
    std::unique_ptr<dist_proc::aggregation::Variance> variance)
    : quantiles_(std::move(quantiles)), variance_(std::move(variance)) {}

void StatisticsAggregator::Add(int64_t value) {
  quantiles_->Add(value);
  variance_->Add(static_cast<double>(value));
  // At the limit the sketch and the variance refuse the value too, so the
  // three counts keep agreeing.
  num_values_ = util::SaturatingAdd(num_values_, 1);
}

absl::Status StatisticsAggregator::Merge(const StatisticsProto& statistics) {
  // A summary whose parts disagree would merge and then fail every later
  // extraction, losing the values gathered here: refuse it up front.
  if (statistics.num_values() < 0) {
    return absl::InvalidArgumentError(
        absl::StrCat("Statistics to merge have a negative num_values: ",
                     statistics.num_values()));
  }
  // A summary claiming 5 values with a sketch of 2 would leave the tracked count 3 ahead of the
  // sketch, and the comparison in GetStatistics would then fail.
  if (statistics.num_values() != statistics.kll_sketch().num_values()) {
    return absl::InvalidArgumentError(absl::StrCat(
        "Statistics to merge have num_values = ", statistics.num_values(),
        " but their kll_sketch has num_values = ",
        statistics.kll_sketch().num_values()));
  }

  // Runs before the variance and the count are touched, so a refusal by the sketch returns with
  // both as they were.
  absl::Status merged = quantiles_->TryMergeFromProto(statistics.kll_sketch());
  if (!merged.ok()) return PASS_ON(std::move(merged));

  // The summary carries the moments as plain fields, while the variance is merged from an
  // aggregator state, so one is rebuilt here; its count gives the weight of the incoming mean.
  AggregatorStateProto variance_state;
  variance_state.set_type(dist_proc::aggregation::VARIANCE);
  variance_state.set_num_values(statistics.num_values());
  auto* state = variance_state.MutableExtension(dist_proc::aggregation::variance_state);
  state->set_mean(statistics.mean());
  state->set_scaled_variance(statistics.scaled_variance());
  merged = variance_->TryMergeFromProto(variance_state);
  if (!merged.ok()) return PASS_ON(std::move(merged));

  // Reached only once both merges have succeeded; the sum stops at the int64 maximum instead of
  // overflowing.
  num_values_ = util::SaturatingAdd(num_values_, statistics.num_values());
  return absl::OkStatus();
}

absl::StatusOr<StatisticsProto> StatisticsAggregator::GetStatistics() {
  StatisticsProto statistics;
  statistics.set_num_values(num_values_);

  AggregatorStateProto variance_state;
  if (!variance_->SerializeToProto(&variance_state)) {
    return PASS_ON(absl::InternalError("Could not extract variance aggregator state"));
  }
  if (variance_state.type() != dist_proc::aggregation::VARIANCE) {
    return PASS_ON(absl::InternalError(
        absl::StrCat("Variance aggregator state was invalid, type: ",
                     variance_state.type())));
  }
  // Compared before the moments are read: after adding 1, 2 and 3 each count is 3, and a variance
  // reporting 2 would end in an error here.
  if (variance_state.num_values() != num_values_) {
    return PASS_ON(absl::InternalError(absl::StrCat(
        "Variance aggregator state (num_values = ", variance_state.num_values(),
        ") did not match tracked num_values = ", num_values_)));
  }
  const auto& moments =
      variance_state.GetExtension(dist_proc::aggregation::variance_state);
  statistics.set_mean(moments.mean());
  statistics.set_scaled_variance(moments.scaled_variance());

  // Serialized straight into the result, so the checks below read the very message that is
  // returned; on an error the half-filled result is dropped.
  AggregatorStateProto* sketch = statistics.mutable_kll_sketch();
  if (!quantiles_->SerializeToProto(sketch)) {
    return PASS_ON(absl::InternalError("Could not extract quantile aggregator state"));
  }
  if (sketch->type() != dist_proc::aggregation::KLL_QUANTILES) {
    return PASS_ON(absl::InternalError(absl::StrCat(
        "Quantile aggregator state was invalid, type: ", sketch->type())));
  }
  if (sketch->num_values() != num_values_) {
    return PASS_ON(absl::InternalError(absl::StrCat(
        "Quantile aggregator state (num_values = ", sketch->num_values(),
        ") did not match tracked num_values = ", num_values_)));
  }
  return statistics;
}

}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan
