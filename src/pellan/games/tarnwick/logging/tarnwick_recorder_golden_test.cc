// Batch bytes for a fixed queue, pinned to the bytes earlier builds produced:
// changes to how batches are built must leave them byte for byte the same.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "absl/time/time.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "pellan/games/tarnwick/logging/histogram_bucket_table.h"
#include "pellan/games/tarnwick/logging/tarnwick_record_manager.h"
#include "pellan/games/tarnwick/logging/tarnwick_recorder.h"
#include "tamsk/testing/simulated_clock.h"

namespace tarnwick {
namespace logging {
namespace {

using ::pellan::games::metricsrecorder::ElapsedItem;
using ::pellan::games::metricsrecorder::InstantItem;
using ::tamsk::testing::SimulatedClock;

// Builds details from protobuf text format. A parse error marks the test as failed but does not
// stop it, so the caller still receives a message.
RecordDetails ParseDetails(const std::string& text) {
  RecordDetails details;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &details));
  return details;
}

// Makes an item whose session offset follows from its sequence number: number 1 gives 1,007
// microseconds, number 2 gives 2,007. Distinct offsets let swapped or mixed-up records show in the
// bytes.
InstantItem<RecordDetails> Instant(int64_t code, int64_t sequence,
                                   absl::Time time) {
  InstantItem<RecordDetails> item;
  item.event_code = code;
  item.sequence_number = sequence;
  item.event_time = time;
  item.time_since_session_start = absl::Microseconds(sequence * 1000 + 7);
  return item;
}

// Makes an elapsed item whose steady times follow from its two sequence numbers. For 36 and 37
// they are 1,000,036,000 and 1,000,037,999, a length of 1,999 ns, which is not a whole number of
// microseconds and so brings rounding into play.
ElapsedItem<RecordDetails> Elapsed(int64_t code, int64_t first, int64_t last,
                                   absl::Time time) {
  ElapsedItem<RecordDetails> item;
  item.event_code = code;
  item.first_sequence_number = first;
  item.last_sequence_number = last;
  item.count = 1;
  item.start_time = time;
  item.time_since_session_start = absl::Microseconds(first * 1000 + 3);
  item.steady_start = 1000000000 + first * 1000;
  item.steady_end = 1000000000 + last * 1000 + 999;
  return item;
}

// A queue with one of every kind of entry (one per map, so that the order of
// the maps cannot vary), details with unknown fields, and a code over the
// rate limit.
std::unique_ptr<MetricsQueue> FixedQueue(absl::Time t) {
  auto queue = std::make_unique<MetricsQueue>(
      GetHistogramBucketTable(),
      pellan::games::metricsrecorder::SummarizedOptionsTable());
  // One counter runs through the whole queue: instants take one number each and elapsed items two.
  // Adding an entry in the middle shifts the numbers and offsets of those after it, and with them
  // the golden bytes.
  int64_t sequence = 1;
  auto with_descriptor = Instant(1601, sequence++, t);
  with_descriptor.descriptor = 5;
  with_descriptor.details =
      ParseDetails(R"pb(package_details { package_name: "com.example" })pb");
  queue->PushInstant(std::move(with_descriptor));
  auto with_metric = Instant(1602, sequence++, t + absl::Microseconds(1));
  with_metric.metric_value = -42;
  queue->PushInstant(std::move(with_metric));
  // These take sequence numbers 3 to 34 and lie 1 ms apart, from t to t + 31 ms. The golden test
  // expects 2 of the 32 to be counted as rate limited.
  for (int i = 0; i < 32; ++i) {
    queue->PushInstant(Instant(1603, sequence++, t + absl::Milliseconds(i)));
  }
  auto unknown = Instant(1608, sequence++, t);
  RecordDetails details;
  // Raw bytes are parsed here because text format names fields that the message declares, and this
  // case needs one it does not. The length is given explicitly, so the string does not depend on a
  // terminator.
  EXPECT_TRUE(details.ParseFromString(std::string("\x08\x09\xb8\x3e\x07", 5)));
  unknown.details = std::move(details);
  unknown.descriptor = 3;
  queue->PushInstant(std::move(unknown));

  // Spans sequence numbers 36 and 37, which is why the counter then moves on by two.
  auto elapsed = Elapsed(1604, sequence, sequence + 1, t);
  sequence += 2;
  elapsed.descriptor = 11;
  elapsed.details = ParseDetails("metric_value: 9");
  queue->PushElapsed(std::move(elapsed));

  auto counter = Elapsed(1605, sequence, sequence + 1, t);
  counter.count = 4;
  sequence += 2;
  queue->IncrementHighFrequency(std::move(counter));
  // Has the same code as the counter before it, so the two increments, 4 and 6, meet in one map
  // entry and their merging is covered too.
  auto again = Elapsed(1605, sequence, sequence + 1, t);
  again.count = 6;
  sequence += 2;
  queue->IncrementHighFrequency(std::move(again));

  // A descriptor and details go with this count, so it takes the queue's separate path for
  // counters with descriptors.
  auto with_key = Elapsed(1606, sequence, sequence + 1, t);
  with_key.descriptor = 9;
  with_key.count = 2;
  with_key.details = ParseDetails("metric_value: 1");
  queue->IncrementHighFrequencyDescriptor(std::move(with_key));

  // Three values under one code share a single histogram entry; they carry no sequence numbers, so
  // the counter stays put.
  for (int64_t value : {34, 150, 5000}) {
    queue->AddHistogramValue(10008, value, std::nullopt);
  }
  // The code and the details are the same each time, so the values 1, 2 and 3 gather in one entry,
  // with a mean of 2.
  for (int64_t value : {1, 2, 3}) {
    queue->IncrementSummarized(1607, value, ParseDetails("metric_value: 3"));
  }
  return queue;
}

// The adjacent literals join into one lowercase hex string, the form BytesToHexString produces. A
// new value belongs here only if the batch format is meant to change.
constexpr char kGoldenHex[] =
    "0a2608c10c120e0a0908c0cdfac1c1c4820318ef071a1108052a0d0a0b636f6d2e657861"
    "6d706c650a2008c20c120e0a0908c1cdfac1c1c4820318d70f1a0b10d6ffffffffffffff"
    "ff010a1308c30c120e0a0908c0cdfac1c1c4820318bf170a1308c30c120e0a0908a8d5fa"
    "c1c1c4820318a71f0a1308c30c120e0a090890ddfac1c1c48203188f270a1308c30c120e"
    "0a0908f8e4fac1c1c4820318f72e0a1308c30c120e0a0908e0ecfac1c1c4820318df360a"
    "1308c30c120e0a0908c8f4fac1c1c4820318c73e0a1308c30c120e0a0908b0fcfac1c1c4"
    "820318af460a1308c30c120e0a09089884fbc1c1c4820318974e0a1308c30c120e0a0908"
    "808cfbc1c1c4820318ff550a1308c30c120e0a0908e893fbc1c1c4820318e75d0a1308c3"
    "0c120e0a0908d09bfbc1c1c4820318cf650a1308c30c120e0a0908b8a3fbc1c1c4820318"
    "b76d0a1308c30c120e0a0908a0abfbc1c1c48203189f750a1308c30c120e0a090888b3fb"
    "c1c1c4820318877d0a1408c30c120f0a0908f0bafbc1c1c4820318ef84010a1408c30c12"
    "0f0a0908d8c2fbc1c1c4820318d78c010a1408c30c120f0a0908c0cafbc1c1c4820318bf"
    "94010a1408c30c120f0a0908a8d2fbc1c1c4820318a79c010a1408c30c120f0a090890da"
    "fbc1c1c48203188fa4010a1408c30c120f0a0908f8e1fbc1c1c4820318f7ab010a1408c3"
    "0c120f0a0908e0e9fbc1c1c4820318dfb3010a1408c30c120f0a0908c8f1fbc1c1c48203"
    "18c7bb010a1408c30c120f0a0908b0f9fbc1c1c4820318afc3010a1408c30c120f0a0908"
    "9881fcc1c1c482031897cb010a1408c30c120f0a09088089fcc1c1c4820318ffd2010a14"
    "08c30c120f0a0908e890fcc1c1c4820318e7da010a1408c30c120f0a0908d098fcc1c1c4"
    "820318cfe2010a1408c30c120f0a0908b8a0fcc1c1c4820318b7ea010a1408c30c120f0a"
    "0908a0a8fcc1c1c48203189ff2010a1408c30c120f0a090888b0fcc1c1c482031887fa01"
    "0a1b08c80c120f0a0908c0cdfac1c1c4820318bf91021a050809b83e070a2108c40c1218"
    "121208c0cdfac1c1c4820310c1cdfac1c1c4820318a399021a02080b0a2108c50c121812"
    "1208c0cdfac1c1c4820310c3cdfac1c1c4820318f3a8021a02200a0a2308c60c12181212"
    "08c0cdfac1c1c4820310c1cdfac1c1c482031893c8021a04080920020a3308984e12100a"
    "090880d2b7c2c1c4820318c08db7011a1c1a060822102418011a0808960110c80118011a"
    "0808e80710d00f18010a4e08c70c12100a090880d2b7c2c1c4820318c08db7011a371003"
    "8201320803110000000000000040190000000000000040221c0871100320048a07130880"
    "2010e8071a01012201032a050a03010203122f0a246162636465666768696a6b6c6d6e6f"
    "707172737475767778797a6162636465666768696a10c0c480c1c1c482031a060a040a02"
    "31302a02183c";

TEST(TarnwickRecorderGoldenTest, FixedQueueGivesTheSameBytes) {
  // Both the wall time and the steady time are fixed, so no real clock can leak into the bytes.
  // The same object is passed to the context twice, once for each clock.
  SimulatedClock clock(absl::FromUnixMicros(1700000000123456), 1000000000);
  BatchContext context{std::make_unique<TarnwickRecordManager>(),
                       RecorderOptions(), &clock, &clock};
  auto invariants = std::make_unique<SessionInvariants>();
  invariants->mutable_os()->set_os_version("10");
  pellan::games::metricsrecorder::Session session(
      "abcdefghijklmnopqrstuvwxyzabcdefghij", clock.TimeNow(),
      clock.SteadyNow(), std::move(invariants));
  GlobalState global_state;
  global_state.set_emulator_refresh_rate(60);
  // The session was created before this step, and the queue is stamped one second before the new
  // time, so its entries lie 2 seconds after the session start.
  clock.Advance(absl::Seconds(3));

  BatchResult result = TarnwickRecorder::CreateBatch(
      context, FixedQueue(clock.TimeNow() - absl::Seconds(1)), &session,
      &global_state);
  // Stops the test if there is no part, since the next line reads the first one.
  ASSERT_EQ(result.serialized_parts.size(), 1u);
  EXPECT_EQ(absl::BytesToHexString(result.serialized_parts[0]), kGoldenHex);
  // The size is checked before the lookup, because indexing a map with a missing key would insert
  // it.
  EXPECT_EQ(result.rate_limited_counts.size(), 1u);
  EXPECT_EQ(result.rate_limited_counts[1603], 2);
}

// Many records, across many chunks of the queue's storage, with and without
// details: the bytes are those of the same batch built whole.
TEST(TarnwickRecorderGoldenTest, LargeBatchMatchesTheBatchBuiltWhole) {
  // The codes run from 100000 to 119999 without repeats, so no code is sent often enough to be
  // rate limited; the last check relies on that.
  constexpr int kItems = 20000;
  SimulatedClock clock;
  BatchContext context{std::make_unique<TarnwickRecordManager>(),
                       RecorderOptions(), &clock, &clock};
  pellan::games::metricsrecorder::Session session(
      "abcdefghijklmnopqrstuvwxyzabcdefghij", clock.TimeNow(),
      clock.SteadyNow(), std::make_unique<SessionInvariants>());
  auto queue = std::make_unique<MetricsQueue>(
      GetHistogramBucketTable(),
      pellan::games::metricsrecorder::SummarizedOptionsTable());
  TarnwickRecordManager manager;
  TarnwickRecordBatch whole = manager.CreateBatch(&session);
  for (int i = 0; i < kItems; ++i) {
    auto item = Instant(100000 + i, i + 1, clock.TimeNow() + absl::Seconds(i));
    // The two conditions overlap on purpose of coverage: item 0 and item 21 have both a metric and
    // details, item 3 just a metric, item 7 just details, and item 1 neither.
    if (i % 3 == 0) item.metric_value = i;
    if (i % 7 == 0) {
      item.details = ParseDetails(absl::StrCat(
          "package_details { package_name: \"p", i, "\" version_code: ", i, " }"));
    }
    // This has to come before the push, which moves the item away.
    manager.AddInstantRecord(item, &whole);
    queue->PushInstant(std::move(item));
  }
  BatchResult result = TarnwickRecorder::CreateBatch(context, std::move(queue),
                                                     &session, nullptr);
  ASSERT_EQ(result.serialized_parts.size(), 1u);
  // Comparing inside EXPECT_TRUE means a mismatch reports a plain false instead of printing both
  // large strings.
  EXPECT_TRUE(result.serialized_parts[0] == whole.SerializePartialAsString());
  EXPECT_TRUE(result.rate_limited_counts.empty());
}

// A batch over the part limit goes out in parts, each within the limit and
// holding the session and a run of the records in order; a record too large
// for any part is dropped alone.
TEST(TarnwickRecorderGoldenTest, LargeBatchGoesOutInPartsWithinTheLimit) {
  // Names of 300 bytes let at most 13 records into a part (13 * 300 = 3,900, while 14 * 300 =
  // 4,200), so the 39 records that fit need at least 3 parts.
  constexpr uint64_t kMaxBytes = 4096;
  SimulatedClock clock;
  BatchContext context{std::make_unique<TarnwickRecordManager>(), RecorderOptions(), &clock,
                       &clock, kMaxBytes};
  pellan::games::metricsrecorder::Session session(
      "abcdefghijklmnopqrstuvwxyzabcdefghij", clock.TimeNow(), clock.SteadyNow(),
      std::make_unique<SessionInvariants>());
  auto queue = std::make_unique<MetricsQueue>(
      GetHistogramBucketTable(), pellan::games::metricsrecorder::SummarizedOptionsTable());
  std::vector<int64_t> expected;
  for (int i = 0; i < 40; ++i) {
    auto item = Instant(100000 + i, i + 1, clock.TimeNow());
    // Record 7 alone is larger than a part.
    const size_t name_size = i == 7 ? 2 * kMaxBytes : 300;
    item.details = ParseDetails(absl::StrCat("package_details { package_name: \"",
                                             std::string(name_size, 'p'), "\" }"));
    // Leaves out code 100007, whose name alone takes 8,192 bytes; its neighbours 100006 and 100008
    // must still arrive.
    if (i != 7) expected.push_back(100000 + i);
    queue->PushInstant(std::move(item));
  }
  BatchResult result =
      TarnwickRecorder::CreateBatch(context, std::move(queue), &session, nullptr);
  ASSERT_GT(result.serialized_parts.size(), 1u);
  std::vector<int64_t> codes;
  // Codes are gathered across the parts in the order they were returned, so the final comparison
  // catches a lost, repeated or reordered record as well as the oversized one slipping through.
  for (const std::string& part : result.serialized_parts) {
    EXPECT_LE(part.size(), kMaxBytes);
    TarnwickRecordBatch batch;
    ASSERT_TRUE(batch.ParseFromString(part));
    EXPECT_EQ(batch.session_info().session_id(), "abcdefghijklmnopqrstuvwxyzabcdefghij");
    for (const Record& r : batch.records()) codes.push_back(r.event_code());
  }
  EXPECT_EQ(codes, expected);
}

}  // namespace
}  // namespace logging
}  // namespace tarnwick
