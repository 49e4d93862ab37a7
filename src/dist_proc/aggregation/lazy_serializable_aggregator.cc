// dist_proc/aggregation/lazy_serializable_aggregator.cc

#include "dist_proc/aggregation/lazy_serializable_aggregator.h"

#include <utility>

#include "tlog/log.h"
#include "util/task/source_location.h"

namespace dist_proc {
namespace aggregation {
namespace {

// Whether inner_ is null is the whole state: null means empty, and every operation branches on it
// or clears it.
class LazySerializableAggregator : public SerializableAggregator {
 public:
  explicit LazySerializableAggregator(AggregatorFactory factory)
      : factory_(std::move(factory)) {}

  ~LazySerializableAggregator() override { inner_.reset(); }

  // Drops the inner aggregator instead of resetting it, so the next merge calls the factory again
  // and may get a different kind.
  void Reset() override { inner_.reset(); }

  bool MergeFromProto(const AggregatorStateProto& state) override {
    if (inner_ != nullptr) return inner_->MergeFromProto(state);
    // The factory must return an aggregator that already holds this state. Merging the state again
    // here would count it twice.
    absl::StatusOr<std::unique_ptr<SerializableAggregator>> created =
        factory_(state);
    // inner_ stays null on failure, so a later merge tries the factory again.
    if (!created.ok()) {
      LOG(ERROR) << "Error creating aggregator from proto: "
                 << util::StatusText(created.status());
      return false;
    }
    inner_ = *std::move(created);
    return true;
  }

  bool SerializeToProto(AggregatorStateProto* state) override {
    return inner_ != nullptr && inner_->SerializeToProto(state);
  }

  int64_t MemoryUsage() override {
    // The inner aggregator's figure includes its own object, while sizeof covers only the pointer
    // to it.
    return static_cast<int64_t>(sizeof(*this)) +
           (inner_ != nullptr ? inner_->MemoryUsage() : 0);
  }

 private:
  AggregatorFactory factory_;
  std::unique_ptr<SerializableAggregator> inner_;
};

}  // namespace

std::unique_ptr<SerializableAggregator> NewLazySerializableAggregator(
    AggregatorFactory factory) {
  return std::make_unique<LazySerializableAggregator>(std::move(factory));
}

}  // namespace aggregation
}  // namespace dist_proc
