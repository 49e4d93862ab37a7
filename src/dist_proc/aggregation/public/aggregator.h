// dist_proc/aggregation/public/aggregator.h
//
// The common interface of aggregators: reset, feed values, merge with an
// aggregator of the same kind, merge from and write to the shared state
// message AggregatorStateProto, report statistics and a result, and report
// memory held.
//
// Concrete aggregators derive from Aggregator<T, R, Impl> (or
// WeightedAggregator<T, W, R, Impl>), where T is the value type, R the
// result type and Impl the aggregator class itself. Aggregators are not
// thread-safe.

#ifndef DIST_PROC_AGGREGATION_PUBLIC_AGGREGATOR_H_
#define DIST_PROC_AGGREGATION_PUBLIC_AGGREGATOR_H_

#include <cstdint>
#include <memory>

#include "absl/status/status.h"
#include "dist_proc/aggregation/proto/aggregator.pb.h"

namespace dist_proc {
namespace aggregation {

// Result type of aggregators that offer no result.
struct EmptyResult {};

// Iterates over (value, weight) pairs of an aggregator's result.
template <typename T>
class AggregatorResultIterator {
 public:
  virtual ~AggregatorResultIterator() = default;
  // True while a pair is available.
  virtual bool HasNext() const = 0;
  // True when the pairs come in ascending value order.
  virtual bool Sorted() const = 0;
  // The current value; valid only while HasNext().
  virtual const T& Value() const = 0;
};

template <typename T>
class WeightedAggregatorResultIterator : public AggregatorResultIterator<T> {
 public:
  // An empty value for callers that need one when no pair is available.
  virtual const T& EmptyValue() const = 0;
  // The current pair's weight; valid only while HasNext().
  virtual const int& Weight() const = 0;
};

// Any aggregator, independent of its value type.
class SerializableAggregator {
 public:
  virtual ~SerializableAggregator() = default;

  // Returns the aggregator to its empty state.
  virtual void Reset() = 0;

  // Merges a serialized state into this aggregator. The bool form returns
  // false on failure (logging the reason, if the aggregator logs); the
  // status form (Try...) by default calls it and turns false into Internal.
  virtual bool MergeFromProto(const AggregatorStateProto& state) = 0;
  virtual absl::Status TryMergeFromProto(const AggregatorStateProto& state) {
    if (MergeFromProto(state)) return absl::OkStatus();
    return absl::InternalError("MergeFromProto returned false; see ERROR log");
  }

  // Writes this aggregator's state into `state`; false for a null `state`.
  virtual bool SerializeToProto(AggregatorStateProto* state) = 0;
  virtual absl::Status TrySerializeToProto(AggregatorStateProto* state) {
    if (SerializeToProto(state)) return absl::OkStatus();
    return absl::InternalError(
        "SerializeToProto returned false; see ERROR log");
  }

  // Bytes held by the aggregator, itself included.
  virtual int64_t MemoryUsage() = 0;
};

template <typename T, typename R, typename Impl>
class Aggregator : public SerializableAggregator {
 public:
  using ValueType = T;
  using ResultType = R;

  // Adds one value. False on failure.
  virtual bool Add(const T& value) = 0;

  // Merges another aggregator of the same kind into this one.
  virtual bool MergeFromAggregator(const Impl& other) = 0;
  virtual absl::Status TryMergeFromAggregator(const Impl& other) {
    if (MergeFromAggregator(other)) return absl::OkStatus();
    return absl::InternalError(
        "MergeFromAggregator returned false; see ERROR log");
  }

  virtual AggregatorStatsProto GetStats() = 0;
  virtual std::unique_ptr<AggregatorResultIterator<T>> NewResultIterator() = 0;
  virtual const R& Result() = 0;
};

template <typename T, typename W, typename R, typename Impl>
class WeightedAggregator : public Aggregator<T, R, Impl> {
 public:
  // Adds `value` with `weight`.
  virtual bool AddWeighted(const T& value, W weight) = 0;
};

}  // namespace aggregation
}  // namespace dist_proc

#endif  // DIST_PROC_AGGREGATION_PUBLIC_AGGREGATOR_H_
