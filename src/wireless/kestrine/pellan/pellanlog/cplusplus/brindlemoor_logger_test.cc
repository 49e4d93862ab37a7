/*
 * Checks the conversion of events down to their serialized bytes, then the logger on top of it.
 * The conversion tests call `ToLogEventProto` directly and look at which fields are present. The
 * logger tests write into an in-memory store, which takes ownership of each message and keeps it
 * for inspection. The logger holds a bare pointer to that store, so each test declares the store
 * first.
 */
#include "wireless/kestrine/pellan/pellanlog/cplusplus/brindlemoor_logger.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/escaping.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace wireless_kestrine_pellan_pellanlog {
namespace {

using ::testing::ElementsAre;

// Keeps what is written; reads are not needed here.
class RecordingStore : public LogStore {
 public:
  absl::Status Write(std::unique_ptr<LogEvent> event) override {
    events.push_back(std::move(event));
    return absl::OkStatus();
  }
  absl::StatusOr<std::unique_ptr<LogEventSet>> Read(uint64_t) override {
    return std::unique_ptr<LogEventSet>();
  }
  cplusplus::proto::LogContext GetLogContext() override { return {}; }
  void Delete(std::unique_ptr<LogEventSet>) override {}

  std::vector<std::unique_ptr<LogEvent>> events;
};

TEST(ToLogEventProtoTest, EventOfThisSystemSerializesInFieldOrder) {
  PendingLogEvent event;
  event.event_time_ms = 1;
  // The length is given because the literal starts with a zero byte, at which a C string would
  // end.
  event.set_source_extension(std::string("\x00\x01", 2));
  event.set_event_experiment_token("first");
  event.set_event_experiment_token("tok");  // replaces the first
  event.set_test_codes({4294967297LL, -2});
  std::unique_ptr<LogEvent> proto = ToLogEventProto(event);
  // In the wire format each field starts with its number and type. "8201" opens field 16 with 5
  // bytes, which hold field 2 with the 3 bytes of "tok". Each test code carries its own "a001"
  // tag, and the negative one is sign-extended to 64 bits, so -2 takes ten bytes.
  EXPECT_EQ(absl::BytesToHexString(proto->SerializeAsString()),
            "0801"                    // event_time_ms
            "32020001"                // source_extension
            "8201051203746f6b"        // experiment_ids.encrypted_blob
            "a00101"                  // test_code 2^32 + 1 cut to 1
            "a001feffffffffffffffff01");  // test_code -2
  // The getter returns the field's declared default, while the presence check shows that the
  // conversion did not set it.
  EXPECT_EQ(proto->timezone_offset_seconds(), 180000);
  EXPECT_FALSE(proto->has_timezone_offset_seconds());
}

TEST(ToLogEventProtoTest, BlankFieldsStayAbsentAndSetOnesAppear) {
  PendingLogEvent blank;
  std::unique_ptr<LogEvent> proto = ToLogEventProto(blank);
  // Time and source extension are set without a check, so they are present even as 0 and an empty
  // string.
  EXPECT_TRUE(proto->has_event_time_ms());
  EXPECT_TRUE(proto->has_source_extension());
  EXPECT_EQ(proto->source_extension(), "");
  EXPECT_FALSE(proto->has_experiment_ids());
  EXPECT_FALSE(proto->has_event_code());
  EXPECT_FALSE(proto->has_event_flow_id());
  EXPECT_FALSE(proto->has_is_user_initiated());
  EXPECT_FALSE(proto->has_component_id());
  EXPECT_FALSE(proto->has_quessel_cookie_override());
  EXPECT_EQ(proto->test_code_size(), 0);

  PendingLogEvent full;
  full.quessel_cookie_override = "cookie";
  full.component_id = "component";
  full.event_code = 7;
  full.event_flow_id = 8;
  full.is_user_initiated = true;
  // Assigned directly, because `set_event_experiment_token` can leave only one token.
  full.experiment_tokens = {"a", "b"};
  proto = ToLogEventProto(full);
  EXPECT_EQ(proto->quessel_cookie_override(), "cookie");
  EXPECT_EQ(proto->component_id(), "component");
  EXPECT_EQ(proto->event_code(), 7);
  EXPECT_EQ(proto->event_flow_id(), 8);
  EXPECT_TRUE(proto->is_user_initiated());
  EXPECT_THAT(proto->experiment_ids().encrypted_blob(), ElementsAre("a", "b"));
}

TEST(BrindlemoorLoggerTest, LogWritesEventStampedAtNewEvent) {
  RecordingStore store;
  BrindlemoorLogger logger(&store);
  // `before` and `after` bracket the call to `NewEvent` and are cut to whole milliseconds like the
  // stamp, so both bounds are inclusive.
  const int64_t before = absl::ToUnixMillis(absl::Now());
  std::unique_ptr<PendingLogEvent> event = logger.NewEvent();
  const int64_t after = absl::ToUnixMillis(absl::Now());
  event->set_source_extension("batch");
  // The pause puts `Log` at least 30 ms past `after`; a stamp taken there instead of in `NewEvent`
  // would break the upper bound.
  absl::SleepFor(absl::Milliseconds(30));
  ASSERT_TRUE(logger.Log(std::move(event)).ok());

  ASSERT_EQ(store.events.size(), 1u);
  EXPECT_GE(store.events[0]->event_time_ms(), before);
  EXPECT_LE(store.events[0]->event_time_ms(), after);
  EXPECT_EQ(store.events[0]->source_extension(), "batch");

  ASSERT_TRUE(logger.LogSourceExtension("second").ok());
  ASSERT_EQ(store.events.size(), 2u);
  EXPECT_EQ(store.events[1]->source_extension(), "second");
}

TEST(BrindlemoorLoggerTest, NullEventIsRejectedAndNothingIsWritten) {
  RecordingStore store;
  BrindlemoorLogger logger(&store);
  const absl::Status status = logger.Log(nullptr);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), "Log event is null");
  // The null check comes before the conversion, so the store is not reached.
  EXPECT_TRUE(store.events.empty());
}

}  // namespace
}  // namespace wireless_kestrine_pellan_pellanlog
