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

#include "absl/container/flat_hash_map.h"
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

// A key as the queue's maps look it up, without owning anything: code,
// descriptor and details (null when there are none).
template <typename Details>
struct MetricKeyView {
  int64_t event_code = 0;
  int64_t descriptor = 0;
  const Details* details = nullptr;

  // Details compare by their deterministic serialization.
  friend bool operator==(const MetricKeyView& a, const MetricKeyView& b) {
    if (a.event_code != b.event_code || a.descriptor != b.descriptor ||
        (a.details == nullptr) != (b.details == nullptr)) {
      return false;
    }
    return a.details == nullptr || qtl::MessageEquals(*a.details, *b.details);
  }

  template <typename H>
  friend H AbslHashValue(H state, const MetricKeyView& key) {
    // Code and descriptor fold into one word: one mixing step per lookup.
    const uint64_t folded =
        static_cast<uint64_t>(key.event_code) ^
        (static_cast<uint64_t>(key.descriptor) * uint64_t{0x9e3779b97f4a7c15});
    state = H::combine(std::move(state), folded);
    if (key.details != nullptr) {
      state = H::combine(std::move(state), qtl::MessageHashValue(*key.details));
    }
    return state;
  }
};

// Key of folded entries: code, descriptor (0 where there is none) and
// optional details. Details compare by their deterministic serialization.
template <typename Details>
struct MetricKey {
  int64_t event_code = 0;
  int64_t descriptor = 0;
  BoxedOptional<Details> details;

  MetricKeyView<Details> view() const {
    return {event_code, descriptor, details.has_value() ? &*details : nullptr};
  }
  friend bool operator==(const MetricKey& a, const MetricKey& b) {
    return a.view() == b.view();
  }
  template <typename H>
  friend H AbslHashValue(H state, const MetricKey& key) {
    return H::combine(std::move(state), key.view());
  }
};

// Hash and equality of the queue's maps: keys and views mix, so a lookup
// makes no key (and copies no details) unless it inserts.
template <typename Details>
struct MetricKeyHash {
  using is_transparent = void;
  size_t operator()(const MetricKeyView<Details>& key) const {
    return absl::Hash<MetricKeyView<Details>>()(key);
  }
  size_t operator()(const MetricKey<Details>& key) const {
    return (*this)(key.view());
  }
};

template <typename Details>
struct MetricKeyEq {
  using is_transparent = void;
  template <typename A, typename B>
  bool operator()(const A& a, const B& b) const {
    return View(a) == View(b);
  }

 private:
  static const MetricKeyView<Details>& View(const MetricKeyView<Details>& v) {
    return v;
  }
  static MetricKeyView<Details> View(const MetricKey<Details>& k) {
    return k.view();
  }
};

// A map keyed by `MetricKey`, searchable by `MetricKeyView`.
template <typename Details, typename Value>
using MetricKeyMap = absl::flat_hash_map<MetricKey<Details>, Value,
                                         MetricKeyHash<Details>,
                                         MetricKeyEq<Details>>;

}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan

#endif  // PELLAN_GAMES_METRICSRECORDER_QUEUE_ITEMS_H_
