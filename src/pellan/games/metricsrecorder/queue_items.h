// pellan/games/metricsrecorder/queue_items.h
//
// The items a `MetricsQueue` holds, and the key under which it folds
// histograms, summarized metrics and counters with a descriptor. `Details`
// is the protobuf message type of the per-event payload.

#ifndef PELLAN_GAMES_METRICSRECORDER_QUEUE_ITEMS_H_
#define PELLAN_GAMES_METRICSRECORDER_QUEUE_ITEMS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "absl/hash/hash.h"
#include "absl/time/time.h"
#include "qtl/message_hash.h"

namespace pellan {
namespace games {
namespace metricsrecorder {

// An optional value kept out of line: one pointer wide, allocated only when
// a value is given. Copies are deep; moves take the value over.
template <typename T>
class BoxedOptional {
 public:
  BoxedOptional() = default;
  BoxedOptional(std::nullopt_t) {}  // NOLINT: converts like std::optional
  BoxedOptional(T value)            // NOLINT
      : value_(std::make_unique<T>(std::move(value))) {}
  BoxedOptional(std::optional<T>&& value) {  // NOLINT
    if (value.has_value()) value_ = std::make_unique<T>(std::move(*value));
  }
  BoxedOptional(const std::optional<T>& value) {  // NOLINT
    if (value.has_value()) value_ = std::make_unique<T>(*value);
  }
  BoxedOptional(const BoxedOptional& other)
      : value_(other.value_ == nullptr ? nullptr
                                       : std::make_unique<T>(*other.value_)) {}
  BoxedOptional(BoxedOptional&&) noexcept = default;
  BoxedOptional& operator=(const BoxedOptional& other) {
    if (this != &other) *this = BoxedOptional(other);
    return *this;
  }
  BoxedOptional& operator=(BoxedOptional&&) noexcept = default;

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  // The value; requires has_value().
  const T& operator*() const { return *value_; }
  T& operator*() { return *value_; }
  const T* operator->() const { return value_.get(); }
  T* operator->() { return value_.get(); }
  void reset() { value_.reset(); }

 private:
  std::unique_ptr<T> value_;
};

// One instant event.
template <typename Details>
struct InstantItem {
  int64_t event_code = 0;
  int64_t sequence_number = 0;
  absl::Time event_time;
  // Steady time of the event minus the session's steady start.
  std::optional<absl::Duration> time_since_session_start;
  std::optional<int64_t> descriptor;
  std::optional<int64_t> metric_value;
  BoxedOptional<Details> details;
};

// One interval (a finished or caller-supplied duration) or one
// high-frequency counter.
template <typename Details>
struct ElapsedItem {
  int64_t event_code = 0;
  int64_t first_sequence_number = 0;
  // For a duration, the number drawn when it ended (0 while it runs); for a
  // counter, the second number of its latest increment.
  int64_t last_sequence_number = 0;
  // 1 for durations; the sum of the steps for counters.
  int64_t count = 0;
  // Wall time when the item was made (for a duration: when it started).
  absl::Time start_time;
  std::optional<absl::Duration> time_since_session_start;
  // Steady nanoseconds at the start and at the end (or latest increment).
  // A caller-supplied duration has start 0 and its length as end.
  int64_t steady_start = 0;
  int64_t steady_end = 0;
  std::optional<int64_t> descriptor;
  // Passed through from the caller; read by no part of batch building.
  std::optional<absl::Duration> extra_time;
  BoxedOptional<Details> details;
};

// Key of folded entries: code, descriptor (0 where there is none) and
// optional details. Details compare by their deterministic serialization.
template <typename Details>
struct MetricKey {
  int64_t event_code = 0;
  int64_t descriptor = 0;
  BoxedOptional<Details> details;

  friend bool operator==(const MetricKey& a, const MetricKey& b) {
    if (a.event_code != b.event_code || a.descriptor != b.descriptor ||
        a.details.has_value() != b.details.has_value()) {
      return false;
    }
    return !a.details.has_value() || qtl::MessageEquals(*a.details, *b.details);
  }

  template <typename H>
  friend H AbslHashValue(H state, const MetricKey& key) {
    state = H::combine(std::move(state), key.event_code, key.descriptor);
    if (key.details.has_value()) {
      state = H::combine(std::move(state), qtl::MessageHashValue(*key.details));
    }
    return state;
  }
};

}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan

#endif  // PELLAN_GAMES_METRICSRECORDER_QUEUE_ITEMS_H_
