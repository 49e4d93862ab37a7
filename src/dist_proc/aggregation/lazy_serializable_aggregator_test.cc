/*
 * Drives the lazy aggregator with a factory that builds Variance aggregators. One test follows it
 * from empty through two merges to a reset; the other feeds it a state of another type, so that
 * the factory fails, and reads the logged text through a sink.
 */
#include "dist_proc/aggregation/lazy_serializable_aggregator.h"

#include <memory>
#include <string>
#include <vector>

#include "dist_proc/aggregation/proto/variance.pb.h"
#include "dist_proc/aggregation/variance.h"
#include "gtest/gtest.h"
#include "tlog/log_sink.h"

namespace dist_proc {
namespace aggregation {
namespace {

class CapturingSink : public tlog::LogSink {
 public:
  void Send(const tlog::LogEntry& entry) override {
    lines.emplace_back(entry.text_message());
  }
  std::vector<std::string> lines;
};

absl::StatusOr<std::unique_ptr<SerializableAggregator>> MakeVariance(
    const AggregatorStateProto& state) {
  auto v = std::make_unique<Variance>();
  // The rejected merge becomes a status, whose text the lazy aggregator then logs.
  if (!v->MergeFromProto(state)) return absl::InvalidArgumentError("not a variance state");
  return v;
}

// Sets only the type, count and mean; other fields keep their defaults.
AggregatorStateProto VarianceState(int64_t n, double mean) {
  AggregatorStateProto state;
  state.set_type(VARIANCE);
  state.set_num_values(n);
  state.MutableExtension(variance_state)->set_mean(mean);
  return state;
}

TEST(LazySerializableAggregatorTest, CreatesOnFirstMergeThenForwards) {
  auto lazy = NewLazySerializableAggregator(MakeVariance);
  AggregatorStateProto out;
  EXPECT_FALSE(lazy->SerializeToProto(&out));
  const int64_t empty_usage = lazy->MemoryUsage();
  ASSERT_TRUE(lazy->MergeFromProto(VarianceState(2, 4)));
  // This merge must reach the existing inner aggregator: (2 * 4 + 2 * 8) / 4 gives mean 6 with
  // count 4. Building a new one from this state would give count 2 and mean 8.
  ASSERT_TRUE(lazy->MergeFromProto(VarianceState(2, 8)));
  EXPECT_GT(lazy->MemoryUsage(), empty_usage);
  ASSERT_TRUE(lazy->SerializeToProto(&out));
  EXPECT_EQ(out.num_values(), 4);
  EXPECT_EQ(out.GetExtension(variance_state).mean(), 6.0);
  lazy->Reset();
  EXPECT_FALSE(lazy->SerializeToProto(&out));
}

TEST(LazySerializableAggregatorTest, FailingFactoryLogsAndStaysEmpty) {
  auto lazy = NewLazySerializableAggregator(MakeVariance);
  AggregatorStateProto kll;
  kll.set_type(KLL_QUANTILES);
  kll.set_num_values(1);
  CapturingSink sink;
  tlog::AddLogSink(&sink);
  EXPECT_FALSE(lazy->MergeFromProto(kll));
  // A second failure logs a second line, which shows that the factory is tried again after
  // failing.
  EXPECT_FALSE(lazy->MergeFromProto(kll));
  tlog::RemoveLogSink(&sink);
  ASSERT_EQ(sink.lines.size(), 2u);
  EXPECT_EQ(sink.lines[0],
            "Error creating aggregator from proto: INVALID_ARGUMENT: not a variance state");
  AggregatorStateProto out;
  EXPECT_FALSE(lazy->SerializeToProto(&out));
  // This text comes from the interface's default TrySerializeToProto, which turns a false result
  // into an Internal status.
  EXPECT_EQ(lazy->TrySerializeToProto(&out).message(),
            "SerializeToProto returned false; see ERROR log");
}

}  // namespace
}  // namespace aggregation
}  // namespace dist_proc
