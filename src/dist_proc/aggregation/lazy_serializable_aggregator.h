// dist_proc/aggregation/lazy_serializable_aggregator.h
//
// An aggregator whose concrete kind is chosen by the first state merged
// into it: a factory builds the inner aggregator from that state, and later
// operations go to the inner aggregator.

#ifndef DIST_PROC_AGGREGATION_LAZY_SERIALIZABLE_AGGREGATOR_H_
#define DIST_PROC_AGGREGATION_LAZY_SERIALIZABLE_AGGREGATOR_H_

#include <functional>
#include <memory>

#include "absl/status/statusor.h"
#include "dist_proc/aggregation/proto/aggregator.pb.h"
#include "dist_proc/aggregation/public/aggregator.h"

namespace dist_proc {
namespace aggregation {

// Builds an aggregator holding the given state.
using AggregatorFactory =
    std::function<absl::StatusOr<std::unique_ptr<SerializableAggregator>>(
        const AggregatorStateProto&)>;

// Returns an empty deferred aggregator. Its first MergeFromProto calls
// `factory`; a failing factory logs "Error creating aggregator from proto: "
// and the status, and leaves it empty. Serializing an empty one fails.
std::unique_ptr<SerializableAggregator> NewLazySerializableAggregator(
    AggregatorFactory factory);

}  // namespace aggregation
}  // namespace dist_proc

#endif  // DIST_PROC_AGGREGATION_LAZY_SERIALIZABLE_AGGREGATOR_H_
