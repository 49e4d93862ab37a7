/*
 * Drives real recorders with a simulated clock and a transport that keeps what it is sent, then
 * parses the batches and compares them with the expected records. Recorded items wait in a queue
 * until something flushes them: an explicit flush, a token or session change, a shutdown, or sixty
 * seconds of simulated time. The fixture shares one clock, transport and recorder within a test,
 * while tests that need slow sends, odd clock readings or a full-range clock build their own. A
 * new recorder already has its creation record pending, so many tests flush once before they count
 * records.
 */
#include "pellan/games/tarnwick/logging/tarnwick_recorder.h"

#include <atomic>
#include <functional>
#include <map>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/synchronization/notification.h"
#include "dist_proc/aggregation/kll_quantile.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "pellan/games/metricsrecorder/statistics_aggregator.h"
#include "pellan/games/tarnwick/logging/histogram_bucket_table.h"
#include "pellan/games/tarnwick/logging/tarnwick_record_manager.h"
#include "pellan/games/tarnwick/logging/testing/recording_transport.h"
#include "tamsk/testing/simulated_clock.h"
#include "tlog/testing/scoped_log_capture.h"

namespace tarnwick {
namespace logging {
namespace {

using ::pellan::games::metricsrecorder::StatisticsProto;
using ::pellan::games::metricsrecorder::TransportInterface;
using ::tamsk::testing::SimulatedClock;
using ::tarnwick::logging::testing::RecordingTransport;

// What a new recorder's first batch starts with. The simulated clock starts at 1700000000 seconds,
// so the expected times in the table below are that value in microseconds plus the time advanced.
constexpr char kCreatedRecord[] = R"pb(
  records {
    event_code: 1
    client_timing_info {
      instant_timing { client_time_usec: 1700000000000000 }
      time_since_session_start_usec: 0
    }
  }
)pb";

TarnwickRecordBatch ParseBatch(const std::string& text) {
  TarnwickRecordBatch batch;
  // A failed parse is reported but does not end the test, so a typing error in the expected text
  // shows up here with the text itself.
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &batch)) << text;
  return batch;
}

RecordDetails ParseDetails(const std::string& text) {
  RecordDetails details;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &details));
  return details;
}

// Accepts exactly 36 letters from a to z. A hyphenated UUID has the same length but fails on its
// hyphens.
bool IsSessionId(const std::string& id) {
  if (id.size() != 36) return false;
  for (char c : id) {
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

std::unique_ptr<MetricsQueue> NewQueue() {
  return std::make_unique<MetricsQueue>(
      GetHistogramBucketTable(),
      pellan::games::metricsrecorder::SummarizedOptionsTable());
}

// Takes the wall clock and the steady clock separately, so that a test can pair a plain simulated
// clock with a steady clock that interferes with readings.
std::unique_ptr<TarnwickRecorder> NewRecorder(
    std::shared_ptr<TransportInterface> transport, util::Clock* clock,
    tamsk::SteadyClock* steady_clock) {
  return std::make_unique<TarnwickRecorder>(
      std::make_unique<TarnwickRecordManager>(), NewQueue(), std::move(transport),
      clock, steady_clock);
}

class TarnwickRecorderTest : public ::testing::Test {
 protected:
  TarnwickRecorderTest()
      : transport_(std::make_shared<RecordingTransport>()),
        recorder_(NewRecorder(transport_, &clock_, &clock_)) {}

  // Flushes and returns the batch sent, with its session id checked and
  // cleared.
  TarnwickRecordBatch FlushBatch() {
    // The count is compared around the flush so that a flush that sent nothing yields an empty
    // batch, instead of an earlier batch being taken for the new one.
    const size_t before = transport_->size();
    recorder_->Flush(/*immediate=*/false);
    EXPECT_EQ(transport_->size(), before + 1);
    if (transport_->size() == before) return TarnwickRecordBatch();
    return LastBatch();
  }

  TarnwickRecordBatch LastBatch() {
    TarnwickRecordBatch batch = transport_->sent().back().Batch();
    EXPECT_TRUE(IsSessionId(batch.session_info().session_id()));
    // Ids differ between sessions, so the id is checked for its form and then removed, leaving a
    // batch that can be compared with fixed text.
    batch.mutable_session_info()->clear_session_id();
    return batch;
  }

  // The recorder uses the clock and the transport, so it is declared last: members are built in
  // this order and destroyed in reverse, which keeps both alive until the recorder is gone.
  SimulatedClock clock_;
  std::shared_ptr<RecordingTransport> transport_;
  std::unique_ptr<TarnwickRecorder> recorder_;
};

TEST_F(TarnwickRecorderTest, EventSequencesMakeExactBatches) {
  struct Case {
    const char* name;
    std::function<void(TarnwickRecorder&, SimulatedClock&)> record;
    // It is appended to the expected batch as plain text, so it can hold batch-level fields as
    // well, as the last case does.
    std::string records;  // text format of what follows the first record
  };
  const Case cases[] = {
      {"nothing but the creation event", [](TarnwickRecorder&, SimulatedClock&) {},
       ""},
      {"instant kinds; caller details win over the descriptor",
       [](TarnwickRecorder& r, SimulatedClock& c) {
         // Moves away from the session start, so the creation record stays at 0 while the three
         // events below show 1000 microseconds.
         c.Advance(absl::Milliseconds(1));
         // Both the argument 5 and the details name a descriptor; the record must keep the 9 from
         // the details.
         r.AddInstantEventWithDescriptor(100, 5,
                                         ParseDetails("event_descriptor: 9"));
         r.AddInstantEventWithMetric(101, 42);
         r.AddInstantEvent(102, ParseDetails("package_details { package_name: '' }"));
       },
       R"pb(
         records {
           event_code: 100
           event_details { event_descriptor: 9 }
           client_timing_info {
             instant_timing { client_time_usec: 1700000000001000 }
             time_since_session_start_usec: 1000
           }
         }
         records {
           event_code: 101
           event_details { metric_value: 42 }
           client_timing_info {
             instant_timing { client_time_usec: 1700000000001000 }
             time_since_session_start_usec: 1000
           }
         }
         records {
           event_code: 102
           event_details { package_details { package_name: "" } }
           client_timing_info {
             instant_timing { client_time_usec: 1700000000001000 }
             time_since_session_start_usec: 1000
           }
         }
       )pb"},
      {"counter steps fold into one interval",
       [](TarnwickRecorder& r, SimulatedClock& c) {
         // The three steps add up to 2 + 3 + 5 = 10. The interval runs from the first step at 0 to
         // the last at 3 ms, and the time since session start is that of the first step.
         r.IncrementHighFrequencyEvent(200, 2);
         c.Advance(absl::Milliseconds(1));
         r.IncrementHighFrequencyEvent(200, 3);
         c.Advance(absl::Milliseconds(2));
         r.IncrementHighFrequencyEvent(200, 5);
         // A counter stepped once still becomes an interval, with the same start and end.
         r.IncrementHighFrequencyDescriptorEvent(201, 7, std::nullopt, 1);
       },
       R"pb(
         records {
           event_code: 200
           event_details { high_frequency_count: 10 }
           client_timing_info {
             elapsed_timing {
               start_client_time_usec: 1700000000000000
               end_client_time_usec: 1700000000003000
             }
             time_since_session_start_usec: 0
           }
         }
         records {
           event_code: 201
           event_details { event_descriptor: 7 high_frequency_count: 1 }
           client_timing_info {
             elapsed_timing {
               start_client_time_usec: 1700000000003000
               end_client_time_usec: 1700000000003000
             }
             time_since_session_start_usec: 3000
           }
         }
       )pb"},
      {"durations end as elapsed records or histogram samples",
       [](TarnwickRecorder& r, SimulatedClock& c) {
         const int64_t plain = r.StartDurationEvent(300);
         c.Advance(absl::Microseconds(3500));
         EXPECT_TRUE(r.EndDurationEvent(plain));
         // This code goes to a histogram, so the record has no start or end of its own. It carries
         // the time of the flush instead, 2 * 3500 = 7000 microseconds after the session start.
         const int64_t bucketed = r.StartDurationEvent(10008);
         c.Advance(absl::Microseconds(3500));
         EXPECT_TRUE(r.EndDurationEvent(bucketed));
       },
       R"pb(
         records {
           event_code: 300
           client_timing_info {
             elapsed_timing {
               start_client_time_usec: 1700000000000000
               end_client_time_usec: 1700000000003500
             }
             time_since_session_start_usec: 0
           }
         }
         records {
           event_code: 10008
           event_details {
             histogram_buckets { range_start: 1000 range_end: 2000 count: 1 }
           }
           client_timing_info {
             instant_timing { client_time_usec: 1700000000007000 }
             time_since_session_start_usec: 7000
           }
         }
       )pb"},
      {"a clock running backwards gives a length of 0",
       [](TarnwickRecorder& r, SimulatedClock& c) {
         const int64_t id = r.StartDurationEvent(300);
         // The end reading lies 1 ms before the start. The length is held at 0, so the record ends
         // where it started instead of earlier.
         c.Advance(absl::Milliseconds(-1));
         EXPECT_TRUE(r.EndDurationEvent(id));
         c.Advance(absl::Milliseconds(1));
       },
       R"pb(
         records {
           event_code: 300
           client_timing_info {
             elapsed_timing {
               start_client_time_usec: 1700000000000000
               end_client_time_usec: 1700000000000000
             }
             time_since_session_start_usec: 0
           }
         }
       )pb"},
      {"caller-supplied durations start at the call; negative ones last 0",
       [](TarnwickRecorder& r, SimulatedClock&) {
         r.AddElapsedEvent(400, absl::Milliseconds(1500));
         // A negative length is raised to 0, so start and end are equal.
         r.AddElapsedEvent(401, absl::Seconds(-5));
         // An endless duration is cut to the largest int64 count of nanoseconds, which is
         // 9223372036854775 whole microseconds. Added to the start of 1700000000000000, that gives
         // the expected end of 10923372036854775.
         r.AddElapsedEvent(402, absl::InfiniteDuration());
         r.AddElapsedEvent(403, absl::Milliseconds(1), std::nullopt,
                           ParseDetails("metric_value: 7"));
       },
       R"pb(
         records {
           event_code: 400
           client_timing_info {
             elapsed_timing {
               start_client_time_usec: 1700000000000000
               end_client_time_usec: 1700000001500000
             }
             time_since_session_start_usec: 0
           }
         }
         records {
           event_code: 401
           client_timing_info {
             elapsed_timing {
               start_client_time_usec: 1700000000000000
               end_client_time_usec: 1700000000000000
             }
             time_since_session_start_usec: 0
           }
         }
         records {
           event_code: 402
           client_timing_info {
             elapsed_timing {
               start_client_time_usec: 1700000000000000
               end_client_time_usec: 10923372036854775
             }
             time_since_session_start_usec: 0
           }
         }
         records {
           event_code: 403
           client_timing_info {
             elapsed_timing {
               start_client_time_usec: 1700000000000000
               end_client_time_usec: 1700000000001000
             }
             time_since_session_start_usec: 0
           }
         }
       )pb"},
      {"histograms are stamped at flush time and list counted buckets only",
       [](TarnwickRecorder& r, SimulatedClock& c) {
         // The value 100 lands in the last bucket, which is open to the int64 maximum, and 1 lands
         // in the bucket from 0 to 2. The value -3 is counted in neither, and code 55 produces no
         // record at all.
         r.IncrementHistogramMetric(10001, 100);
         r.IncrementHistogramMetric(10001, 1);
         r.IncrementHistogramMetric(10001, -3);
         r.IncrementHistogramMetric(55, 7);
         // Time passes after the values were added, so the expected 2000000 shows that the record
         // is stamped when the batch is built.
         c.Advance(absl::Seconds(2));
       },
       R"pb(
         records {
           event_code: 10001
           event_details {
             histogram_buckets { range_start: 0 range_end: 2 count: 1 }
             histogram_buckets {
               range_start: 100
               range_end: 9223372036854775807
               count: 1
             }
           }
           client_timing_info {
             instant_timing { client_time_usec: 1700000002000000 }
             time_since_session_start_usec: 2000000
           }
         }
       )pb"},
      {"invariants and global state travel when not empty",
       [](TarnwickRecorder& r, SimulatedClock&) {
         // Neither message makes a record; both travel as fields of the batch. The other cases
         // expect these fields to be absent, which covers the empty side of the rule.
         SessionInvariants invariants;
         invariants.mutable_os()->set_os_version("10");
         r.MergeSessionInvariants(invariants);
         GlobalState state;
         state.set_emulator_refresh_rate(60);
         r.MergeGlobalState(state);
       },
       R"pb(
         session_invariants { os { os_version: "10" } }
         global_state { emulator_refresh_rate: 60 }
       )pb"},
  };
  // Each case gets its own clock, transport and recorder, so times start afresh and no pending
  // item leaks from one case into the next.
  for (const Case& c : cases) {
    SimulatedClock clock;
    auto transport = std::make_shared<RecordingTransport>();
    auto recorder = std::make_unique<TarnwickRecorder>(
        std::make_unique<TarnwickRecordManager>(),
        std::make_unique<MetricsQueue>(
            GetHistogramBucketTable(),
            pellan::games::metricsrecorder::SummarizedOptionsTable()),
        transport, &clock, &clock);
    c.record(*recorder, clock);
    recorder->Flush(/*immediate=*/false);
    // Stops the test on a mismatch, because the next line reads the first batch and would have
    // nothing to read.
    ASSERT_EQ(transport->size(), 1u) << c.name;
    TarnwickRecordBatch actual = transport->sent()[0].Batch();
    EXPECT_TRUE(IsSessionId(actual.session_info().session_id())) << c.name;
    actual.mutable_session_info()->clear_session_id();
    const TarnwickRecordBatch expected = ParseBatch(
        std::string("session_info { client_start_time_usec: 1700000000000000 }") +
        kCreatedRecord + c.records);
    // Comparing the printed form covers record order as well as content, and a failure shows both
    // batches in readable text.
    EXPECT_EQ(actual.DebugString(), expected.DebugString()) << c.name;
    recorder.reset();
  }
}

TEST_F(TarnwickRecorderTest, FlushWithNothingPendingSendsNothing) {
  // Sends the creation record, so the queue is empty from here on.
  FlushBatch();
  const std::string text = recorder_->GetLastBatchDebugString();
  EXPECT_NE(text.find("event_code: 1"), std::string::npos);
  EXPECT_EQ(text, transport_->sent()[0].Batch().DebugString());
  recorder_->IncrementHistogramMetric(55, 3);  // counts nothing
  recorder_->Flush(/*immediate=*/false);
  EXPECT_EQ(transport_->size(), 1u);
  // The debug string still describes the last batch that was really sent; a flush without content
  // does not reset it.
  EXPECT_EQ(recorder_->GetLastBatchDebugString(), text);
}

TEST_F(TarnwickRecorderTest, TokenAndSessionChangesFlushFirst) {
  struct Step {
    const char* name;
    std::function<void(TarnwickRecorder&)> run;
    bool flushes;
    // The token that the flushed batch went out with, which is the one in force before the step.
    // Steps that do not flush leave it unset, and it is not looked at for them.
    std::optional<std::string> token_of_flushed;
  };
  const Step steps[] = {
      {"first token", [](TarnwickRecorder& r) { r.SetExperimentToken("a"); }, true,
       std::nullopt},
      {"same token", [](TarnwickRecorder& r) { r.SetExperimentToken("a"); }, false},
      {"cookie", [](TarnwickRecorder& r) { r.SetCookie("c"); }, false},
      {"test code", [](TarnwickRecorder& r) { r.AddTestCode(9); }, false},
      {"other token", [](TarnwickRecorder& r) { r.SetExperimentToken("b"); }, true,
       "a"},
      {"clear", [](TarnwickRecorder& r) { r.ClearExperimentToken(); }, true, "b"},
      {"clear again", [](TarnwickRecorder& r) { r.ClearExperimentToken(); }, false},
      {"new session",
       [](TarnwickRecorder& r) { r.StartNewSession(nullptr, true); }, true,
       std::nullopt},
  };
  // The steps run in order on one recorder and depend on each other: "same token" is no change
  // only because the step before it set "a".
  for (const Step& step : steps) {
    // Gives every step something to send, so a missing flush means that the step did not ask for
    // one, not that the queue was empty.
    recorder_->AddInstantEvent(500);
    const size_t before = transport_->size();
    step.run(*recorder_);
    ASSERT_EQ(transport_->size(), before + (step.flushes ? 1 : 0)) << step.name;
    // Events of steps that do not flush stay queued for the next flush. The batch sent by "other
    // token" therefore also holds those of the three steps before it, all under token "a".
    if (!step.flushes) continue;
    const auto sent = transport_->sent().back();
    EXPECT_EQ(sent.options.experiment_token, step.token_of_flushed) << step.name;
    EXPECT_FALSE(sent.now) << step.name;
  }
  // The cookie and the test code were set several steps earlier, so finding them here shows that
  // later token and session changes leave them in place.
  const auto last = transport_->sent().back();
  EXPECT_EQ(last.options.cookie, "c");
  EXPECT_EQ(last.options.test_codes.size(), 1u);
  EXPECT_TRUE(last.options.test_codes.contains(9));
}

TEST(TarnwickRecorderTimingTest, TimedFlushComesSixtySecondsAfterThePreviousOneEnds) {
  SimulatedClock clock;
  // Every send takes ten seconds, so the end of a flush lies after its start.
  auto transport = std::make_shared<RecordingTransport>(&clock, absl::Seconds(10));
  std::unique_ptr<TarnwickRecorder> recorder = NewRecorder(transport, &clock, &clock);
  // Waits until the recorder's timer is waiting on the clock. Advancing earlier could let it
  // measure its sixty seconds from a later start, and the flush would not come when expected. The
  // same wait is repeated after the first flush.
  clock.BlockUntilWaiters(1);
  clock.Advance(absl::Seconds(59));
  // A real pause that gives a flush coming too early the chance to show itself before the count is
  // checked.
  absl::SleepFor(absl::Milliseconds(30));
  EXPECT_EQ(transport->size(), 0u);
  clock.Advance(absl::Seconds(1));  // 60 s: the first timed flush, ending at 70 s
  ASSERT_TRUE(transport->WaitForBatches(1));

  // Another trigger, at 100 s and ending at 110 s, does not move the next
  // timed flush either.
  clock.BlockUntilWaiters(1);
  recorder->AddInstantEvent(600);
  clock.Advance(absl::Seconds(30));
  // The clock stands at 100 s. This flush ends at 110 s, so a timer restarted by it would fire at
  // 170 s, while one counting from the end of the first timed flush fires at 70 + 60 = 130 s.
  recorder->SetExperimentToken("t");
  // No wait is needed here, since the flush is finished when SetExperimentToken returns.
  ASSERT_EQ(transport->size(), 2u);
  recorder->AddInstantEvent(601);
  clock.Advance(absl::Seconds(19));  // 129 s
  absl::SleepFor(absl::Milliseconds(30));
  EXPECT_EQ(transport->size(), 2u);
  clock.Advance(absl::Seconds(1));  // 130 s: 60 s after the first one ended
  ASSERT_TRUE(transport->WaitForBatches(3));
  const auto sent = transport->sent();
  EXPECT_FALSE(sent[2].now);
  // Event 600 left with the token change, so the timed batch must begin with 601.
  EXPECT_EQ(sent[2].Batch().records(0).event_code(), 601);
  recorder->Shutdown();
}

TEST_F(TarnwickRecorderTest, RateLimitDropsAndReportsInTheNextBatch) {
  // The limit lets 30 items of one code into a batch, so 5 of these are dropped. The elapsed event
  // and the counter below bring the drops for this code to 7.
  for (int i = 0; i < 35; ++i) recorder_->AddInstantEvent(700);
  recorder_->AddInstantEvent(701);
  recorder_->AddInstantEvent(701);
  // Counted after the instant items of the same code: all dropped.
  recorder_->AddElapsedEvent(700, absl::Seconds(1));
  recorder_->IncrementHighFrequencyEvent(700, 1);
  // A report about the report code is dropped uncounted; others count.
  for (int i = 0; i < 31; ++i) recorder_->AddInstantEventWithDescriptor(3, 3);
  // This one is over the limit too, but its descriptor is 7, so it counts as one drop of code 3.
  recorder_->IncrementHighFrequencyDescriptorEvent(3, 7, std::nullopt, 1);

  TarnwickRecordBatch batch = FlushBatch();
  int of_700 = 0, of_701 = 0, of_3 = 0;
  for (const Record& r : batch.records()) {
    of_700 += r.event_code() == 700;
    of_701 += r.event_code() == 701;
    of_3 += r.event_code() == 3;
  }
  EXPECT_EQ(of_700, 30);
  EXPECT_EQ(of_701, 2);
  EXPECT_EQ(of_3, 30);

  // The drops become known while the first batch is built, so their reports are queued for this
  // one, which holds nothing else.
  TarnwickRecordBatch next = FlushBatch();
  std::map<int64_t, uint64_t> reports;
  for (const Record& r : next.records()) {
    ASSERT_EQ(r.event_code(), 3);
    // In a report, the descriptor names the code that was dropped and the count says how many
    // items of it were lost.
    reports[r.event_details().event_descriptor()] =
        r.event_details().high_frequency_count();
  }
  EXPECT_EQ(reports, (std::map<int64_t, uint64_t>{{700, 7}, {3, 1}}));
}

TEST_F(TarnwickRecorderTest, ShutdownReportsPendingWorkAndSendsNow) {
  recorder_->AddInstantEvent(800);
  recorder_->IncrementHistogramMetric(10001, 5);
  // Left open on purpose: the shutdown batch must mention it in the record with code 4 and
  // descriptor 801.
  recorder_->StartDurationEvent(801);
  recorder_->Shutdown();
  ASSERT_EQ(transport_->size(), 1u);
  const auto sent = transport_->sent()[0];
  EXPECT_TRUE(sent.now);
  const TarnwickRecordBatch batch = sent.Batch();
  std::vector<std::string> seen;
  for (const Record& r : batch.records()) {
    // Reduces each record to code, descriptor and count. Fields that are not set read as 0, so a
    // plain event 800 becomes "800:0:0".
    seen.push_back(absl::StrCat(r.event_code(), ":",
                                r.event_details().event_descriptor(), ":",
                                r.event_details().high_frequency_count()));
  }
  // The order matters: queued items come first, then what Shutdown adds, and the histogram last,
  // because it is turned into a record only when the batch is built.
  EXPECT_EQ(seen, (std::vector<std::string>{"1:0:0", "800:0:0", "2:0:0",
                                             "5:0:3", "4:801:1", "10001:0:0"}));

  // A second shutdown only queues; a session change sends it.
  recorder_->AddInstantEvent(802);
  recorder_->Shutdown();
  EXPECT_EQ(transport_->size(), 1u);
  recorder_->StartNewSession(nullptr, true);
  ASSERT_EQ(transport_->size(), 2u);
  std::vector<int64_t> codes;
  const TarnwickRecordBatch after = LastBatch();
  for (const Record& r : after.records()) codes.push_back(r.event_code());
  EXPECT_EQ(codes, (std::vector<int64_t>{802, 2, 5, 4}));
}

TEST_F(TarnwickRecorderTest, ShutdownBatchCarriesItsOwnRateLimitReport) {
  // Three more than the limit of 30, so the batch keeps 30 and must report a drop of 3.
  for (int i = 0; i < 33; ++i) recorder_->AddInstantEvent(810);
  recorder_->Shutdown();
  ASSERT_EQ(transport_->size(), 1u);
  EXPECT_TRUE(transport_->sent()[0].now);
  std::map<int64_t, int> count;
  uint64_t dropped = 0;
  const TarnwickRecordBatch batch = transport_->sent()[0].Batch();
  for (const Record& r : batch.records()) {
    ++count[r.event_code()];
    // An ordinary flush leaves the report to the next batch. The one sent at shutdown has to carry
    // its own.
    if (r.event_code() == 3) dropped = r.event_details().high_frequency_count();
  }
  EXPECT_EQ(count[810], 30);
  EXPECT_EQ(count[3], 1);
  EXPECT_EQ(dropped, 3u);
}

TEST_F(TarnwickRecorderTest, NewSessionKeepsInvariantsAndSequenceCounter) {
  SessionInvariants invariants;
  invariants.mutable_cpu()->set_num_cores(8);
  recorder_->MergeSessionInvariants(invariants);
  // Empties the queue, so the session change below has nothing to flush and event 900 ends up in
  // the second batch, as the size check expects.
  recorder_->Flush(false);
  const std::string old_id =
      transport_->sent()[0].Batch().session_info().session_id();

  clock_.Advance(absl::Seconds(5));
  // A null argument keeps the current invariants, which is why the 8 cores are expected again
  // under the new id.
  recorder_->StartNewSession(nullptr, true);
  recorder_->AddInstantEvent(900);
  recorder_->Flush(false);
  ASSERT_EQ(transport_->size(), 2u);
  const TarnwickRecordBatch batch = transport_->sent()[1].Batch();
  EXPECT_NE(batch.session_info().session_id(), old_id);
  EXPECT_TRUE(IsSessionId(batch.session_info().session_id()));
  EXPECT_EQ(batch.session_info().client_start_time_usec(), 1700000005000000);
  EXPECT_EQ(batch.session_invariants().cpu().num_cores(), 8);
  // The event is recorded at the moment the session starts, so it reads 0; measured from the old
  // session it would read 5000000.
  EXPECT_EQ(batch.records(0).client_timing_info().time_since_session_start_usec(), 0);

  auto replaced = std::make_unique<SessionInvariants>();
  replaced->mutable_os()->set_os_build("b");
  // Invariants passed in replace the old ones as a whole and are not merged with them, so the cpu
  // part must be gone.
  recorder_->StartNewSession(std::move(replaced), true);
  // The getter hands out the general message type. The cast gives null if another type is held,
  // and the check below catches that before any field is read.
  const auto* current =
      dynamic_cast<const SessionInvariants*>(recorder_->GetSessionInvariants());
  ASSERT_NE(current, nullptr);
  EXPECT_FALSE(current->has_cpu());
  EXPECT_EQ(current->os().os_build(), "b");
}

TEST_F(TarnwickRecorderTest, MergesReplaceStaticFlagsAndLiveGames) {
  auto flags = [](std::vector<std::string> names) {
    SessionInvariants s;
    for (auto& n : names) s.mutable_static_flags()->add_enabled_static_flag_names(n);
    return s;
  };
  recorder_->MergeSessionInvariants(flags({"c"}));
  SessionInvariants other;
  other.mutable_os()->set_os_version("11");
  // These invariants have no static flags, so the merge must leave "c" alone. The list is replaced
  // only when the incoming message brings one.
  recorder_->MergeSessionInvariants(other);
  auto current = [&] {
    return *dynamic_cast<const SessionInvariants*>(recorder_->GetSessionInvariants());
  };
  EXPECT_EQ(current().static_flags().enabled_static_flag_names_size(), 1);
  // A plain protobuf merge appends to repeated fields and would give c, a, b. Replacing gives two
  // names with "a" first, while the os part from the earlier merge stays.
  recorder_->MergeSessionInvariants(flags({"a", "b"}));
  EXPECT_EQ(current().static_flags().enabled_static_flag_names_size(), 2);
  EXPECT_EQ(current().static_flags().enabled_static_flag_names(0), "a");
  EXPECT_EQ(current().os().os_version(), "11");
  // The current invariants merged into themselves keep their flags.
  recorder_->MergeSessionInvariants(*recorder_->GetSessionInvariants());
  EXPECT_EQ(current().static_flags().enabled_static_flag_names_size(), 2);

  GlobalState a;
  a.mutable_live_games_state()->set_is_multi_window_enabled(true);
  a.mutable_live_games_state()->add_live_games()->set_package_name("x");
  recorder_->MergeGlobalState(a);
  GlobalState b;
  b.mutable_live_games_state()->add_live_games()->set_package_name("y");
  // The live games part is replaced as a whole: the game "x" goes, and so does the multi-window
  // flag that only the first state had set.
  recorder_->MergeGlobalState(b);
  const auto& state = *dynamic_cast<const GlobalState*>(recorder_->GetGlobalState());
  EXPECT_FALSE(state.live_games_state().has_is_multi_window_enabled());
  ASSERT_EQ(state.live_games_state().live_games_size(), 1);
  EXPECT_EQ(state.live_games_state().live_games(0).package_name(), "y");
}

TEST_F(TarnwickRecorderTest, SerializedStateIsWholeWhileOthersChangeIt) {
  std::atomic<bool> done{false};
  std::thread changer([&] {
    for (int i = 1; i <= 200; ++i) {
      SessionInvariants cpu;
      cpu.mutable_cpu()->set_num_cores(i);
      // Both fields carry the same number and arrive in one merge. A reader that finds 7 cores
      // next to "v6" has seen half a change.
      cpu.mutable_os()->set_os_version(absl::StrCat("v", i));
      recorder_->MergeSessionInvariants(cpu);
      GlobalState other;
      other.set_emulator_refresh_rate(i);
      recorder_->MergeGlobalState(other);
      // Swaps in a whole new object holding the same pair, so readers meet replacement as well as
      // merging.
      recorder_->StartNewSession(std::make_unique<SessionInvariants>(cpu), false);
    }
    done = true;
  });
  // Every read sees one whole state: the fields one merge set together.
  while (!done) {
    SessionInvariants invariants;
    ASSERT_TRUE(invariants.ParseFromString(recorder_->SerializeSessionInvariants()));
    // Reads made before the first merge find no cpu part, and there is nothing to compare yet.
    if (invariants.has_cpu()) {
      EXPECT_EQ(invariants.os().os_version(),
                absl::StrCat("v", invariants.cpu().num_cores()));
    }
    GlobalState state;
    ASSERT_TRUE(state.ParseFromString(recorder_->SerializeGlobalState()));
  }
  changer.join();
  GlobalState latest;
  ASSERT_TRUE(latest.ParseFromString(recorder_->SerializeGlobalState()));
  // Session changes do not reset the global state, so the value from the last round must still be
  // there.
  EXPECT_EQ(latest.emulator_refresh_rate(), 200);
}

TEST_F(TarnwickRecorderTest, MergesOfTheWrongTypeLogAndChangeNothing) {
  // Must exist before the merges to catch their messages. Both merge calls take the general
  // message type, so a wrong type compiles and is noticed only at run time.
  tlog::testing::ScopedLogCapture logs;
  recorder_->MergeSessionInvariants(GlobalState());
  recorder_->MergeGlobalState(SessionInvariants());
  EXPECT_EQ(logs.texts(),
            (std::vector<std::string>{"Session invariants to merge not of expected type",
                                      "Global state to merge not of expected type"}));
}

TEST_F(TarnwickRecorderTest, DurationIdsEndOnce) {
  // Ids count up from 0 even when the event code is the same, so three durations of one code can
  // be open side by side.
  EXPECT_EQ(recorder_->StartDurationEvent(1000), 0);
  EXPECT_EQ(recorder_->StartDurationEvent(1000), 1);
  EXPECT_EQ(recorder_->StartDurationEvent(1000), 2);
  EXPECT_TRUE(recorder_->EndDurationEvent(0));
  EXPECT_FALSE(recorder_->EndDurationEvent(0));
  // Ending and cancelling both use the id up, so neither works on it a second time. Id 99 was
  // never handed out and is refused in the same way.
  EXPECT_FALSE(recorder_->CancelDurationEvent(0));
  EXPECT_TRUE(recorder_->CancelDurationEvent(1));
  EXPECT_FALSE(recorder_->EndDurationEvent(1));
  EXPECT_FALSE(recorder_->EndDurationEvent(99));
  TarnwickRecordBatch batch = FlushBatch();
  // The creation record and duration 0. The cancelled duration 1 and the still open duration 2 add
  // nothing to an ordinary flush.
  ASSERT_EQ(batch.records_size(), 2);
  EXPECT_EQ(batch.records(1).event_code(), 1000);
}

// Builds the serialized sketch that goes with hand-written statistics, using the recorder's
// default options so that it can be merged with what the recorder gathers.
dist_proc::aggregation::AggregatorStateProto SketchOf(std::vector<int64_t> values) {
  auto sketch = dist_proc::aggregation::KLLQuantile::Create(
      pellan::games::metricsrecorder::DefaultSummarizedOptions());
  for (int64_t v : values) (*sketch)->Add(v);
  dist_proc::aggregation::AggregatorStateProto state;
  (*sketch)->SerializeToProto(&state);
  return state;
}

TEST_F(TarnwickRecorderTest, SummarizedMetricsBecomeStatisticsRecords) {
  FlushBatch();
  recorder_->IncrementSummarizedMetric(1100, 1);
  recorder_->IncrementSummarizedMetric(1100, 2);
  recorder_->IncrementSummarizedMetric(1100, 3);
  // The same code with other details is gathered separately, so this value must not show up in the
  // statistics of the three above.
  recorder_->IncrementSummarizedMetric(1100, 3, ParseDetails("metric_value: 1"));

  RecordDetails merge;
  auto* s = merge.mutable_statistics();
  s->set_num_values(2);
  s->set_mean(5);
  // The sum of the squared distances from the mean, not divided by the count: for 4 and 6 around 5
  // it is 1 + 1 = 2. The count must also match the two values in the sketch.
  s->set_scaled_variance(2);
  *s->mutable_kll_sketch() = SketchOf({4, 6});
  merge.set_event_descriptor(44);
  EXPECT_TRUE(recorder_->MergeSummarizedMetricDetails(1101, merge));

  TarnwickRecordBatch batch = FlushBatch();
  ASSERT_EQ(batch.records_size(), 3);
  std::map<std::string, const Record*> by_key;
  for (const Record& r : batch.records()) {
    // The test does not rely on the order of these records, so they are looked up by code, metric
    // value and descriptor. The map points into the batch, which must outlive it.
    by_key[absl::StrCat(r.event_code(), ":", r.event_details().metric_value(), ":",
                        r.event_details().event_descriptor())] = &r;
  }
  ASSERT_EQ(by_key.count("1100:0:0"), 1u);
  const auto& plain = by_key["1100:0:0"]->event_details().statistics();
  EXPECT_EQ(plain.num_values(), 3);
  EXPECT_DOUBLE_EQ(plain.mean(), 2);
  // For 1, 2 and 3 the mean is 2 and the squared distances are 1 + 0 + 1 = 2.
  EXPECT_DOUBLE_EQ(plain.scaled_variance(), 2);
  EXPECT_EQ(plain.kll_sketch().type(), dist_proc::aggregation::KLL_QUANTILES);
  EXPECT_EQ(plain.kll_sketch().num_values(), 3);
  ASSERT_EQ(by_key.count("1100:1:0"), 1u);
  ASSERT_EQ(by_key.count("1101:0:44"), 1u);
  EXPECT_EQ(by_key["1101:0:44"]->event_details().statistics().num_values(), 2);
}

TEST_F(TarnwickRecorderTest, RefusedSummarizedMergesKeepGatheredValues) {
  FlushBatch();
  recorder_->IncrementSummarizedMetric(1200, 10);
  StatisticsProto mismatched;
  // Claims 5 values while the sketch below holds 2, so the merge must be refused, both for a code
  // that already has a value and for one that has none.
  mismatched.set_num_values(5);
  mismatched.set_mean(1);
  mismatched.set_scaled_variance(0);
  *mismatched.mutable_kll_sketch() = SketchOf({1, 1});
  EXPECT_FALSE(recorder_->MergeSummarizedMetric(1200, mismatched).ok());
  EXPECT_FALSE(recorder_->MergeSummarizedMetric(1201, mismatched).ok());

  StatisticsProto empty;
  empty.set_num_values(0);
  empty.set_mean(0);
  empty.set_scaled_variance(0);
  *empty.mutable_kll_sketch() = SketchOf({});
  EXPECT_TRUE(recorder_->MergeSummarizedMetric(1202, empty).ok());

  TarnwickRecordBatch batch = FlushBatch();
  // Only code 1200 makes a record, still with its single value of 10. The refused merge into 1201
  // leaves nothing behind, and the empty one into 1202 has no values to report.
  ASSERT_EQ(batch.records_size(), 1);
  EXPECT_EQ(batch.records(0).event_code(), 1200);
  EXPECT_EQ(batch.records(0).event_details().statistics().num_values(), 1);

  // An entry without values is content, but makes no record.
  EXPECT_TRUE(recorder_->MergeSummarizedMetric(1202, empty).ok());
  // FlushBatch itself checks that a batch was sent, so this is a batch without records and not a
  // missing one.
  EXPECT_EQ(FlushBatch().records_size(), 0);
}

TEST_F(TarnwickRecorderTest, MergeDetailsRequireEveryStatisticsField) {
  tlog::testing::ScopedLogCapture logs;
  struct Case {
    const char* details;
    const char* message;
  };
  // Each case adds one field to the one before, so the messages show the order in which the fields
  // are checked and that the first missing one is named.
  const Case cases[] = {
      {"metric_value: 1", "RecordDetails for merging missing required statistics field"},
      {"statistics { }", "Statistics for merging missing required num_values field"},
      {"statistics { num_values: 1 }",
       "Statistics for merging missing required mean field"},
      {"statistics { num_values: 1 mean: 1 }",
       "Statistics for merging missing required scaled_variance field"},
      {"statistics { num_values: 1 mean: 1 scaled_variance: 0 }",
       "Statistics for merging missing required kll_sketch field"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(recorder_->MergeSummarizedMetricDetails(1300, ParseDetails(c.details)))
        << c.details;
    ASSERT_FALSE(logs.texts().empty());
    // The capture gathers messages over all cases, so only the newest belongs to this one.
    EXPECT_EQ(logs.texts().back(), c.message);
  }
}

// The steady side of a simulated clock that runs a callback once, right
// after the next steady reading has been taken.
class SteadyClockWithHook : public tamsk::SteadyClock {
 public:
  explicit SteadyClockWithHook(SimulatedClock* clock) : clock_(clock) {}

  void AfterNextRead(std::function<void()> hook) { hook_ = std::move(hook); }

  tamsk::SteadyTime SteadyNow() override {
    const tamsk::SteadyTime now = clock_->SteadyNow();
    // The reading is taken before the hook runs, so the caller gets a time that is already out of
    // date. The hook is emptied before it is called, because a hook that starts a session reads
    // this clock again and would otherwise call itself without end.
    if (std::function<void()> hook = std::exchange(hook_, nullptr)) hook();
    return now;
  }
  // Everything but the steady reading goes straight to the simulated clock, so waits and sleeps
  // still follow its Advance.
  absl::Time TimeNow() override { return clock_->TimeNow(); }
  void Sleep(absl::Duration d) override { clock_->Sleep(d); }
  void SleepUntil(absl::Time t) override { clock_->SleepUntil(t); }
  bool AwaitWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                         absl::Time deadline) override {
    return clock_->AwaitWithDeadline(mu, cond, deadline);
  }
  void SleepUntilSteady(tamsk::SteadyTime t) override { clock_->SleepUntilSteady(t); }
  bool AwaitWithTimeout(absl::Mutex* mu, const absl::Condition& cond,
                        absl::Duration timeout) override {
    return clock_->AwaitWithTimeout(mu, cond, timeout);
  }
  bool AwaitWithSteadyDeadline(absl::Mutex* mu, const absl::Condition& cond,
                               tamsk::SteadyTime t) override {
    return clock_->AwaitWithSteadyDeadline(mu, cond, t);
  }
  bool WaitWithTimeout(absl::CondVar* cv, absl::Mutex* mu,
                       absl::Duration timeout) override {
    return clock_->WaitWithTimeout(cv, mu, timeout);
  }
  bool WaitWithDeadline(absl::CondVar* cv, absl::Mutex* mu,
                        absl::Time deadline) override {
    return clock_->WaitWithDeadline(cv, mu, deadline);
  }
  bool WaitWithSteadyDeadline(absl::CondVar* cv, absl::Mutex* mu,
                              tamsk::SteadyTime t) override {
    return clock_->WaitWithSteadyDeadline(cv, mu, t);
  }

 private:
  SimulatedClock* const clock_;
  std::function<void()> hook_;  // Used by the thread that set it.
};

TEST(TarnwickRecorderSessionTest, ItemsAreNeverStampedBeforeTheirSession) {
  SimulatedClock clock;
  SteadyClockWithHook steady(&clock);
  auto transport = std::make_shared<RecordingTransport>();
  std::unique_ptr<TarnwickRecorder> recorder = NewRecorder(transport, &clock, &steady);
  // Sends the creation record, so that the second batch holds just the four stamped items.
  recorder->Flush(/*immediate=*/false);

  // Each operation that stamps an item, with a new session starting right
  // after its steady reading.
  const std::function<void(TarnwickRecorder&)> stampers[] = {
      [](TarnwickRecorder& r) { r.AddInstantEvent(1700); },
      [](TarnwickRecorder& r) { r.IncrementHighFrequencyEvent(1701, 1); },
      [](TarnwickRecorder& r) { r.AddElapsedEvent(1702, absl::Seconds(1)); },
      [](TarnwickRecorder& r) { r.EndDurationEvent(r.StartDurationEvent(1703)); },
  };
  for (const auto& stamp : stampers) {
    steady.AfterNextRead([&] {
      clock.Advance(absl::Seconds(1));
      // Without a flush, the items stay queued across the four session changes and can all be
      // checked in one batch.
      recorder->StartNewSession(nullptr, /*flush_first=*/false);
    });
    stamp(*recorder);
  }
  recorder->Flush(/*immediate=*/false);
  ASSERT_EQ(transport->size(), 2u);
  const TarnwickRecordBatch batch = transport->sent()[1].Batch();
  ASSERT_EQ(batch.records_size(), 4);
  for (const Record& r : batch.records()) {
    // A stale reading measured against the session that began one second later would give
    // -1000000, so it must not be used unchanged.
    EXPECT_GE(r.client_timing_info().time_since_session_start_usec(), 0)
        << r.event_code();
  }
  recorder->Shutdown();
}

TEST(TarnwickRecorderLimitsTest, ClockDifferencesStopAtTheInt64Limit) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMaxMicros = kMax / 1000;
  // A steady clock that starts at the bottom of its range and then moves
  // across all of it.
  SimulatedClock clock(absl::FromUnixSeconds(1700000000),
                       std::numeric_limits<int64_t>::min() + 1);
  auto transport = std::make_shared<RecordingTransport>();
  std::unique_ptr<TarnwickRecorder> recorder = NewRecorder(transport, &clock, &clock);
  recorder->StartDurationEvent(1500);
  recorder->IncrementHighFrequencyEvent(1501, 1);
  // Takes the steady clock from the minimum + 1 to exactly 0, a difference of the int64 maximum.
  // The extra second below pushes the difference past what int64 can hold.
  clock.Advance(absl::Nanoseconds(kMax));
  clock.Advance(absl::Seconds(1));
  recorder->EndDurationEvent(0);
  // The second step stretches the interval from the old reading to the new one, so the counter has
  // to limit its length just as the duration does.
  recorder->IncrementHighFrequencyEvent(1501, 1);
  recorder->AddInstantEvent(1502);
  recorder->IncrementHistogramMetric(10001, 5);
  recorder->Flush(/*immediate=*/false);
  ASSERT_EQ(transport->size(), 1u);

  std::map<int64_t, const Record*> by_code;
  const TarnwickRecordBatch batch = transport->sent()[0].Batch();
  for (const Record& r : batch.records()) by_code[r.event_code()] = &r;
  // These two are measured from the session start. The limit of 9223372036854775807 nanoseconds
  // gives 9223372036854775 whole microseconds.
  for (int64_t code : {1502, 10001}) {
    ASSERT_EQ(by_code.count(code), 1u) << code;
    EXPECT_EQ(by_code[code]->client_timing_info().time_since_session_start_usec(),
              kMaxMicros)
        << code;
  }
  // Here the length between start and end must stop at the limit, so the difference is compared
  // and not the end time.
  for (int64_t code : {1500, 1501}) {
    ASSERT_EQ(by_code.count(code), 1u) << code;
    const auto& timing = by_code[code]->client_timing_info().elapsed_timing();
    EXPECT_EQ(timing.end_client_time_usec() - timing.start_client_time_usec(),
              kMaxMicros)
        << code;
  }
  recorder->Shutdown();
}

TEST(TarnwickRecorderLimitsTest, BatchNumbersStopAtTheInt64Limit) {
  SimulatedClock clock;
  // Calls the batch building step directly, because a recorder numbers its own items and could not
  // be brought to the largest number in a test.
  BatchContext context{std::make_unique<TarnwickRecordManager>(), RecorderOptions(),
                       &clock, &clock};
  pellan::games::metricsrecorder::Session session(
      "session", clock.TimeNow(), clock.SteadyNow(),
      std::make_unique<SessionInvariants>());
  std::unique_ptr<MetricsQueue> queue = NewQueue();
  pellan::games::metricsrecorder::InstantItem<RecordDetails> last;
  last.event_code = 1600;
  // The largest possible number leaves no higher one for the two records made below, so the
  // numbering has to stop here instead of overflowing.
  last.sequence_number = std::numeric_limits<int64_t>::max();
  last.event_time = clock.TimeNow();
  queue->PushInstant(std::move(last));
  // Batch building numbers these after the largest number in the queue.
  queue->AddHistogramValue(10001, 5, std::nullopt);
  queue->IncrementSummarized(1601, 5, std::nullopt);

  BatchResult result = TarnwickRecorder::CreateBatch(context, std::move(queue),
                                                     &session, nullptr);
  ASSERT_EQ(result.serialized_parts.size(), 1u);
  TarnwickRecordBatch batch;
  ASSERT_TRUE(batch.ParseFromString(result.serialized_parts[0]));
  std::vector<int64_t> codes;
  for (const Record& r : batch.records()) codes.push_back(r.event_code());
  // Queued items come first, then histograms, then summarized metrics, and none is lost at the
  // limit.
  EXPECT_EQ(codes, (std::vector<int64_t>{1600, 10001, 1601}));
}

// Blocks in Send until released; notes whether it was destroyed mid-send.
class BlockingTransport : public TransportInterface {
 public:
  // The three pointers belong to the test and must outlive the transport, since the flag is read
  // after the transport may be gone.
  BlockingTransport(absl::Notification* entered, absl::Notification* release,
                    std::atomic<bool>* destroyed_while_sending)
      : entered_(entered), release_(release), flag_(destroyed_while_sending) {}
  ~BlockingTransport() override {
    if (sending_) *flag_ = true;
  }
  void Send(absl::string_view, pellan::games::metricsrecorder::SendOptions) override {
    // Set before the notification, so a test that has seen "entered" knows that destroying the
    // transport now would be noticed.
    sending_ = true;
    entered_->Notify();
    release_->WaitForNotification();
    sending_ = false;
  }
  void SendNow(absl::string_view payload,
               pellan::games::metricsrecorder::SendOptions options) override {}

 private:
  absl::Notification* entered_;
  absl::Notification* release_;
  std::atomic<bool>* flag_;
  std::atomic<bool> sending_{false};
};

TEST_F(TarnwickRecorderTest, ReplacingTheTransportNeverDestroysItMidSend) {
  absl::Notification entered, release;
  std::atomic<bool> destroyed_while_sending{false};
  // The test keeps no reference of its own. Once the transport is replaced, only a reference held
  // by the running flush can keep it alive, which is the point of the test.
  recorder_->SetTransport(std::make_shared<BlockingTransport>(
      &entered, &release, &destroyed_while_sending));
  std::thread flusher([&] { recorder_->Flush(false); });
  entered.WaitForNotification();
  // This has to return while the send is still blocked. If it waited for the send, the release
  // below would never be reached.
  recorder_->SetTransport(transport_);
  release.Notify();
  flusher.join();
  EXPECT_FALSE(destroyed_while_sending);
  recorder_->AddInstantEvent(1400);
  // The creation record went to the blocking transport, so the first record to reach the restored
  // one is event 1400.
  EXPECT_EQ(FlushBatch().records(0).event_code(), 1400);
}

}  // namespace
}  // namespace logging
}  // namespace tarnwick
