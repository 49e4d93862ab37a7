// dist_proc/aggregation/internal/empty_result_iterator.h
//
// A result iterator with no pairs, for aggregators that offer no result.

#ifndef DIST_PROC_AGGREGATION_INTERNAL_EMPTY_RESULT_ITERATOR_H_
#define DIST_PROC_AGGREGATION_INTERNAL_EMPTY_RESULT_ITERATOR_H_

#include "dist_proc/aggregation/public/aggregator.h"

namespace dist_proc {
namespace aggregation {
namespace internal {

template <typename T>
class EmptyResultIterator : public WeightedAggregatorResultIterator<T> {
 public:
  bool HasNext() const override { return false; }
  bool Sorted() const override { return true; }
  const T& Value() const override { return value_; }
  const T& EmptyValue() const override {
    static const T* const empty = new T();
    return *empty;
  }
  const int& Weight() const override { return weight_; }

 private:
  T value_{};
  int weight_ = 0;
};

}  // namespace internal
}  // namespace aggregation
}  // namespace dist_proc

#endif  // DIST_PROC_AGGREGATION_INTERNAL_EMPTY_RESULT_ITERATOR_H_
