// Many threads recording through tallyhost.dll's exports while another
// thread starts sessions, changes the experiment token and merges the state
// and a third copies it: every event reaches exactly one printed batch.

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gtest/gtest.h"
#include "pellan/games/tarnwick/logging/delegate/testing/tallyhost_dll.h"

namespace tarnwick {
namespace logging {
namespace delegate {
namespace {

using ::tarnwick::logging::delegate::testing::PrintedBatches;
using ::tarnwick::logging::delegate::testing::SetRegistryLogSource;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;
using ::wireless_kestrine_pellan_tarnwick::GlobalState;
using ::wireless_kestrine_pellan_tarnwick::Record;
using ::wireless_kestrine_pellan_tarnwick::TarnwickRecordBatch;

constexpr int kThreads = 8;
constexpr int kIterations = 2000;
constexpr int64_t kCounterBase = 46000;
constexpr int64_t kInstantBase = 47000;
constexpr int kInstantCodes = 4;
constexpr int64_t kRateLimitedCode = 3;

TEST(ExportsConcurrencyTest, EveryEventIsInExactlyOneBatch) {
  SetRegistryLogSource(std::nullopt);
  TALLYHOST(start_new_session)();  // Creates the recorder.
  CaptureStdout();

  std::atomic<bool> recording{true};
  std::thread changer([&recording] {
    GlobalState state;
    std::string buffer(4096, '\0');
    for (int i = 0; recording.load(); ++i) {
      TALLYHOST(start_new_session)();
      const std::string token = absl::StrCat("token-", i);
      TALLYHOST(set_experiment_token)(token.data(), static_cast<int32_t>(token.size()));
      TALLYHOST(set_os_invariants)("10.0", token.c_str());
      state.set_emulator_refresh_rate(i);
      const std::string bytes = state.SerializeAsString();
      TALLYHOST(merge_global_state)(bytes.data(), static_cast<int32_t>(bytes.size()));
      TALLYHOST(get_session_invariants)(buffer.data(), static_cast<int64_t>(buffer.size()));
      TALLYHOST(get_global_state)(buffer.data(), static_cast<int64_t>(buffer.size()));
      TALLYHOST(add_test_code)(i % 3);
      if (i % 2 == 0) TALLYHOST(clear_experiment_token)();
    }
  });
  // Copies the state while the changer merges it: each copy is one whole
  // message and never runs past the size the buffer was made for.
  std::thread reader([&recording] {
    for (int i = 0; i < 500 && recording.load(); ++i) {
      const int64_t size = TALLYHOST(get_global_state)(nullptr, 0);
      std::string buffer(static_cast<size_t>(size) + 8, '\x7f');
      const int64_t copied = TALLYHOST(get_global_state)(buffer.data(), size);
      EXPECT_EQ(buffer.substr(static_cast<size_t>(size)), std::string(8, '\x7f'));
      if (copied > size) continue;  // grew meanwhile: nothing was copied
      GlobalState state;
      EXPECT_TRUE(state.ParseFromArray(buffer.data(), static_cast<int>(copied)));
    }
  });
  std::vector<std::thread> recorders;
  for (int t = 0; t < kThreads; ++t) {
    recorders.emplace_back([t] {
      for (int i = 0; i < kIterations; ++i) {
        TALLYHOST(increment_high_frequency_event)(kCounterBase + t);
        TALLYHOST(add_instant_event_with_metric)(kInstantBase + t % kInstantCodes, i);
      }
    });
  }
  for (std::thread& thread : recorders) thread.join();
  recording.store(false);
  changer.join();
  reader.join();
  TALLYHOST(shutdown_recorder)();
  // Carries the last flush's report of rate-limited records.
  TALLYHOST(start_new_session)();
  const std::vector<TarnwickRecordBatch> batches = PrintedBatches(GetCapturedStdout());
  ASSERT_GT(batches.size(), 2u);

  std::map<int64_t, uint64_t> counted;
  std::map<int64_t, int64_t> instants;
  int64_t rate_limited = 0;
  for (const TarnwickRecordBatch& batch : batches) {
    for (const Record& record : batch.records()) {
      const int64_t code = record.event_code();
      if (code == kRateLimitedCode) {
        rate_limited += record.event_details().high_frequency_count();
        instants[record.event_details().event_descriptor()] +=
            record.event_details().high_frequency_count();
      } else if (code >= kInstantBase && code < kInstantBase + kInstantCodes) {
        ++instants[code];
      } else if (code >= kCounterBase && code < kCounterBase + kThreads) {
        counted[code] += record.event_details().high_frequency_count();
      }
    }
  }
  // More instant events than the per-batch limit: the reports count too.
  EXPECT_GT(rate_limited, 0);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(counted[kCounterBase + t], static_cast<uint64_t>(kIterations)) << t;
  }
  for (int c = 0; c < kInstantCodes; ++c) {
    EXPECT_EQ(instants[kInstantBase + c], kIterations * kThreads / kInstantCodes) << c;
  }
}

}  // namespace
}  // namespace delegate
}  // namespace logging
}  // namespace tarnwick
