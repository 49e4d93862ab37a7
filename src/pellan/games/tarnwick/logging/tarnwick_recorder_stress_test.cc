// Many threads record while timed flushes, session changes and token changes
// run; every event must land in exactly one batch, and the sequence numbers
// of each session must be handed out once each, with none lost.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "gtest/gtest.h"
#include "pellan/games/tarnwick/logging/histogram_bucket_table.h"
#include "pellan/games/tarnwick/logging/tarnwick_record_manager.h"
#include "pellan/games/tarnwick/logging/tarnwick_recorder.h"
#include "pellan/games/tarnwick/logging/testing/recording_transport.h"
#include "tamsk/testing/simulated_clock.h"

namespace tarnwick {
namespace logging {
namespace {

using ::tamsk::testing::SimulatedClock;
using ::tarnwick::logging::testing::RecordingTransport;

// Writes records like TarnwickRecordManager and notes, per session, every
// sequence number the items handed to it carry.
class NumberingRecordManager : public RecordManager {
 public:
  using Instant = TarnwickRecordManager::Instant;
  using Elapsed = TarnwickRecordManager::Elapsed;

  TarnwickRecordBatch CreateBatch(
      const pellan::games::metricsrecorder::Session* session) override {
    return inner_.CreateBatch(session);
  }
  void AddInstantRecord(const Instant& item, TarnwickRecordBatch* batch) override {
    // Note files the number under the session id found in the batch, so the batch must already
    // carry its session. The number is noted before the item is forwarded, and the wrapped manager
    // still writes the record itself.
    Note(*batch, {item.sequence_number});
    inner_.AddInstantRecord(item, batch);
  }
  void AddElapsedRecord(const Elapsed& item, TarnwickRecordBatch* batch) override {
    Note(*batch, {item.first_sequence_number, item.last_sequence_number});
    inner_.AddElapsedRecord(item, batch);
  }
  void AddHistogramRecord(const TarnwickRecordManager::Histogram& item,
                          TarnwickRecordBatch* batch) override {
    Note(*batch, {item.header.sequence_number});
    inner_.AddHistogramRecord(item, batch);
  }
  void AddSummarizedRecord(const TarnwickRecordManager::Summarized& item,
                           TarnwickRecordBatch* batch) override {
    Note(*batch, {item.header.sequence_number});
    inner_.AddSummarizedRecord(item, batch);
  }
  void AddHighFrequencyRecord(const Elapsed& item,
                              TarnwickRecordBatch* batch) override {
    // Both ends are noted as separate numbers. The check for repeats at the end therefore passes
    // only if they differ, even for a counter stepped once, as each one here is.
    Note(*batch, {item.first_sequence_number, item.last_sequence_number});
    inner_.AddHighFrequencyRecord(item, batch);
  }
  void SetGlobalState(const google::protobuf::Message& state,
                      TarnwickRecordBatch* batch) override {
    inner_.SetGlobalState(state, batch);
  }

  // Session id to every number noted under it, repeats included.
  std::map<std::string, std::vector<int64_t>> numbers() {
    absl::MutexLock lock(&mu_);
    return numbers_;
  }

 private:
  void Note(const TarnwickRecordBatch& batch, std::vector<int64_t> numbers) {
    // Session changes and token changes flush from separate threads, so two batches may be filled
    // at the same time and the map needs the lock.
    absl::MutexLock lock(&mu_);
    auto& list = numbers_[batch.session_info().session_id()];
    list.insert(list.end(), numbers.begin(), numbers.end());
  }

  TarnwickRecordManager inner_;
  absl::Mutex mu_;
  std::map<std::string, std::vector<int64_t>> numbers_;
};

TEST(TarnwickRecorderStressTest, EveryEventLandsInExactlyOneBatch) {
  constexpr int kThreads = 8;
  constexpr int kEventsPerThread = 6000;
  SimulatedClock clock;
  auto transport = std::make_shared<RecordingTransport>();
  auto manager_owned = std::make_unique<NumberingRecordManager>();
  // The recorder takes ownership of the manager, so a plain pointer is kept for reading the noted
  // numbers later. It is good only while the recorder lives, hence the checks run before the
  // recorder goes out of scope.
  NumberingRecordManager* manager = manager_owned.get();
  auto recorder = std::make_unique<TarnwickRecorder>(
      std::move(manager_owned),
      std::make_unique<MetricsQueue>(
          GetHistogramBucketTable(),
          pellan::games::metricsrecorder::SummarizedOptionsTable()),
      transport, &clock, &clock);

  std::atomic<bool> done{false};
  std::vector<std::thread> churn;
  churn.emplace_back([&] {  // timed flushes
    while (!done) {
      // Simulated time jumps by a whole flush interval, while the sleep is real time and lets the
      // writers get on between flushes.
      clock.Advance(absl::Seconds(60));
      absl::SleepFor(absl::Milliseconds(2));
    }
  });
  churn.emplace_back([&] {  // session changes
    while (!done) {
      // Passing true flushes first, so what is pending goes out under the old session.
      recorder->StartNewSession(nullptr, true);
      absl::SleepFor(absl::Milliseconds(3));
    }
  });
  churn.emplace_back([&] {  // token changes
    for (int i = 0; !done; ++i) {
      // Consecutive steps never set the same token twice, so each is a real change: even, odd,
      // none, odd, even, none, then the same again.
      if (i % 3 == 2) {
        recorder->ClearExperimentToken();
      } else {
        recorder->SetExperimentToken(i % 2 ? "odd" : "even");
      }
      absl::SleepFor(absl::Milliseconds(1));
    }
  });

  // Every event gets a code of its own, so the rate limit never drops one.
  auto code_of = [](int thread, int i) {
    // The index stays below 6000 and threads lie 100000 apart, so codes cannot collide: thread 2,
    // event 5 gives 1200005. They also keep clear of codes 1, 2 and 3, which are counted
    // separately below.
    return int64_t{1000000} + thread * 100000 + i;
  };
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kEventsPerThread; ++i) {
        // Pauses keep the writers going for a while however fast recording
        // is, so that flushes overlap them.
        if (i % 500 == 499) absl::SleepFor(absl::Milliseconds(1));
        const int64_t code = code_of(t, i);
        switch (i % 3) {
          case 0:
            recorder->AddInstantEventWithMetric(code, i);
            break;
          case 1:
            recorder->EndDurationEvent(recorder->StartDurationEvent(code));
            break;
          default:
            recorder->IncrementHighFrequencyEvent(code, 1);
            break;
        }
      }
    });
  }
  for (auto& w : writers) w.join();
  // The churn threads stop only after the last writer is done, so flushes overlap the writing to
  // its end. They are joined before Shutdown, so no session or token change can come after it.
  done = true;
  for (auto& c : churn) c.join();
  recorder->Shutdown();

  std::map<int64_t, int> seen;
  for (const auto& sent : transport->sent()) {
    const TarnwickRecordBatch batch = sent.Batch();
    for (const Record& r : batch.records()) ++seen[r.event_code()];
  }
  int events = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEventsPerThread; ++i) {
      ++events;
      // Looking up a missing code inserts 0, so a lost event reads 0 and one sent twice reads 2.
      EXPECT_EQ(seen[code_of(t, i)], 1) << "event " << code_of(t, i);
    }
  }
  EXPECT_EQ(events, kThreads * kEventsPerThread);
  EXPECT_GE(transport->size(), 4u) << "flushes did not overlap the writers";
  EXPECT_GE(manager->numbers().size(), 2u);
  // The counts run over all sessions, so these two also show that starting a session adds no
  // further creation or shutdown record.
  EXPECT_EQ(seen[1], 1);  // creation
  EXPECT_EQ(seen[2], 1);  // shutdown
  EXPECT_EQ(seen[3], 0);  // nothing was rate-limited

  for (const auto& [session, numbers] : manager->numbers()) {
    // The vector keeps repeats and the set drops them, so equal sizes mean that no number was
    // handed out twice within the session.
    const std::set<int64_t> distinct(numbers.begin(), numbers.end());
    EXPECT_EQ(distinct.size(), numbers.size()) << "repeated in " << session;
    ASSERT_FALSE(distinct.empty());
    EXPECT_EQ(*distinct.begin(), 0) << session;
    // Without repeats, a lowest number of 0 and a highest of size - 1 leave no room for a gap. The
    // numbers 0, 1, 3 would fail: three of them, but the last is 3 instead of 2.
    EXPECT_EQ(*distinct.rbegin(), static_cast<int64_t>(distinct.size()) - 1)
        << "lost in " << session;
  }
}

}  // namespace
}  // namespace logging
}  // namespace tarnwick
