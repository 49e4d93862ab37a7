// Creation of the recorder through tallyhost.dll's exports: refusals before
// initialization, lazy creation on first use without a registry value, the
// refusal of a later initialization, and recorders installed from outside.
// The tests share the process-wide recorder and run in order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "pellan/games/metricsrecorder/metrics_recorder.h"
#include "pellan/games/tarnwick/logging/delegate/testing/tallyhost_dll.h"
#include "wireless/kestrine/pellan/pellanlog/proto/clientanalytics.pb.h"

namespace tarnwick {
namespace logging {
namespace delegate {
namespace {

using ::tarnwick::logging::delegate::testing::CodesOf;
using ::wireless_kestrine_pellan_tarnwick::RecordDetails;
using ::tarnwick::logging::delegate::testing::LastBatch;
using ::tarnwick::logging::delegate::testing::LogLineTexts;
using ::tarnwick::logging::delegate::testing::RecordsOf;
using ::tarnwick::logging::delegate::testing::SetRegistryLogSource;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Tests look for this text in captured stderr to tell whether a call had to create the recorder
// itself, and for its absence to show that a refused call did not.
constexpr char kLazyCreation[] =
    "Accessed recorder before initialization, using registry as fallback";

// The result is binary, so callers pass it with its size and not as a C string: "1.2.3" becomes a
// tag byte, a length byte of 5 and the five characters, 7 bytes in all.
std::string ClientInfoBytes() {
  wireless_kestrine_pellan_pellanlog::TarnwickClientInfo info;
  info.set_build_version("1.2.3");
  return info.SerializeAsString();
}

// Has to run while the process has no recorder yet, and must leave it that way, because the next
// test expects its own first call to create one.
TEST(LazyCreationTest, RefusedInitializationsCreateNoRecorder) {
  // Stays in effect for the whole program, since no later test sets a value again; the failed
  // registry read expected in the next test depends on it.
  SetRegistryLogSource(std::nullopt);
  const std::string info = ClientInfoBytes();
  // Each 0xff byte has its continuation bit set, so the first protobuf tag is still unfinished
  // when the three bytes run out and parsing must fail.
  const char garbage[] = "\xff\xff\xff";
  struct Case {
    int32_t log_source;
    const void* bytes;
    int32_t length;
    const char* message;
  };
  // Each row spoils one thing. The first three keep log source 1518 and break the bytes, the
  // length or the pointer; the last has bytes that parse, so its error can only come from log
  // source 1.
  const Case cases[] = {
      {1518, garbage, 3, "Unable to parse serialized TarnwickClientInfo message"},
      {1518, info.data(), -1, "Unable to parse serialized TarnwickClientInfo message"},
      {1518, nullptr, 4, "Unable to parse serialized TarnwickClientInfo message"},
      {1, info.data(), static_cast<int32_t>(info.size()),
       "Unable to create transport to initialize recorder: INVALID_ARGUMENT: Invalid log "
       "source value: 1"},
  };
  for (const Case& c : cases) {
    CaptureStderr();
    EXPECT_FALSE(TALLYHOST(initialize_recorder)(c.log_source, c.bytes, c.length));
    const std::string log = GetCapturedStderr();
    EXPECT_THAT(LogLineTexts(log), Contains(c.message));
    // A refusal must not fall back to lazy creation, whose messages mention the registry.
    EXPECT_THAT(log, Not(HasSubstr("registry")));
  }

  CaptureStderr();
  // The log source is the second argument here. An invalid one has to be rejected before the
  // recorder is accessed, whereas the valid 1649 used further down does trigger lazy creation.
  TALLYHOST(initialize_brindlemoor_transport)(0, 1);
  const std::string log = GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("Unable to initialize BrindlemoorTransport for log source value: 1"));
  EXPECT_THAT(log, Not(HasSubstr(kLazyCreation)));

  CaptureStderr();
  // Also shows that the transport call above installed nothing: with a recorder in place the
  // message would be "Recorder was already initialized" instead.
  TALLYHOST(initialize_recorder)(1, info.data(), static_cast<int32_t>(info.size()));
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("Invalid log source value: 1"));
}

TEST(LazyCreationTest, FirstUseCreatesRecorderOnDebugTransport) {
  CaptureStderr();
  TALLYHOST(add_instant_event)(40001);
  const std::string log = GetCapturedStderr();
  // The leading "] " ties the match to the end of the log line's prefix, so the position found is
  // where the message itself starts.
  const size_t access = log.find(std::string("] ") + kLazyCreation);
  const size_t creating = log.find("] Creating BrindlemoorTransport from registry");
  const size_t failed = log.find("] Unable to read log source value from registry: ");
  // These assertions stop the test when a message is missing; npos would otherwise go into the
  // order checks and the severity lookups below as if it were a position.
  ASSERT_NE(access, std::string::npos) << log;
  ASSERT_NE(creating, std::string::npos) << log;
  ASSERT_NE(failed, std::string::npos) << log;
  EXPECT_LT(access, creating);
  EXPECT_LT(creating, failed);
  // Severity letters open the lines: two errors around one info line.
  EXPECT_EQ(log[log.rfind('\n', access) + 1], 'E');
  // Steps back to the preceding newline and reads the character after it. If the message is on the
  // first line, rfind returns npos, and npos + 1 wraps to 0, the start of the log.
  EXPECT_EQ(log[log.rfind('\n', creating) + 1], 'I');
  EXPECT_EQ(log[log.rfind('\n', failed) + 1], 'E');

  // Starting a session flushes what is pending, which is what makes the event visible to
  // LastBatch.
  TALLYHOST(start_new_session)();
  // ElementsAre checks order and completeness, so the batch must hold 1 and 6 ahead of the test's
  // own event and nothing more.
  EXPECT_THAT(CodesOf(LastBatch()), ElementsAre(1, 6, 40001));
}

// Relies on the recorder that the previous test created lazily and left installed.
TEST(LazyCreationTest, LaterInitializationIsRefusedAndCounted) {
  const std::string info = ClientInfoBytes();
  CaptureStderr();
  EXPECT_FALSE(
      TALLYHOST(initialize_recorder)(1518, info.data(), static_cast<int32_t>(info.size())));
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("Recorder was already initialized"));
  // Refused before the bytes are looked at.
  EXPECT_FALSE(TALLYHOST(initialize_recorder)(1518, nullptr, -5));

  TALLYHOST(start_new_session)();
  const std::vector<wireless_kestrine_pellan_tarnwick::Record> twice =
      RecordsOf(LastBatch(), 7);
  ASSERT_EQ(twice.size(), 1u);
  // Both refused calls above are folded into a single record with code 7 whose count is 2, not
  // written as two records.
  EXPECT_EQ(twice[0].event_details().high_frequency_count(), 2u);
}

TEST(LazyCreationTest, UninstallingMakesTheNextCallCreateAnotherRecorder) {
  TALLYHOST(add_instant_event)(40002);
  EXPECT_TRUE(TALLYHOST(overwrite_recorder)(nullptr));
  // Capturing starts after the uninstall, so the message can only come from the next
  // add_instant_event.
  CaptureStderr();
  TALLYHOST(add_instant_event)(40003);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr(kLazyCreation));
  TALLYHOST(start_new_session)();
  // The new recorder's batch; the first recorder still holds 40002.
  EXPECT_THAT(CodesOf(LastBatch()), ElementsAre(1, 6, 40003));

  // A valid log source creates the recorder lazily before replacing its
  // transport.
  EXPECT_TRUE(TALLYHOST(overwrite_recorder)(nullptr));
  CaptureStderr();
  TALLYHOST(initialize_brindlemoor_transport)(0, 1649);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr(kLazyCreation));
  // Leaves no recorder installed, so the next test starts without one.
  EXPECT_TRUE(TALLYHOST(overwrite_recorder)(nullptr));
}

// A recorder of another kind, as `overwrite_recorder` may install one.
class ForeignRecorder
    : public pellan::games::metricsrecorder::MetricsRecorder<RecordDetails> {
 public:
  using StatisticsProto = pellan::games::metricsrecorder::StatisticsProto;
  // The only state kept here. Just the one-argument AddInstantEvent fills it, which lets the test
  // see that an export reached this object through the interface.
  std::vector<int64_t> instant_codes;

  void SetTransport(std::shared_ptr<pellan::games::metricsrecorder::TransportInterface>) override {}
  void StartNewSession(std::unique_ptr<google::protobuf::Message>, bool) override {}
  const google::protobuf::Message* GetSessionInvariants() override { return nullptr; }
  void MergeSessionInvariants(const google::protobuf::Message&) override {}
  const google::protobuf::Message* GetGlobalState() override { return nullptr; }
  void MergeGlobalState(const google::protobuf::Message&) override {}
  void AddInstantEvent(int64_t code) override { instant_codes.push_back(code); }
  void AddInstantEvent(int64_t, std::optional<RecordDetails>) override {}
  void AddInstantEventWithDescriptor(int64_t, int64_t) override {}
  void AddInstantEventWithDescriptor(int64_t, int64_t, std::optional<RecordDetails>) override {}
  void AddInstantEventWithMetric(int64_t, int64_t) override {}
  void AddInstantEventWithMetric(int64_t, int64_t, std::optional<RecordDetails>) override {}
  void IncrementHistogramMetric(int64_t, int64_t) override {}
  void IncrementHistogramMetric(int64_t, int64_t, std::optional<RecordDetails>) override {}
  void IncrementSummarizedMetric(int64_t, int64_t) override {}
  void IncrementSummarizedMetric(int64_t, int64_t, std::optional<RecordDetails>) override {}
  // Reports success although it stores nothing, so when the merge_summarized_metric export returns
  // false below, the refusal comes from the export and not from this recorder.
  absl::Status MergeSummarizedMetric(int64_t, StatisticsProto) override {
    return absl::OkStatus();
  }
  absl::Status MergeSummarizedMetric(int64_t, StatisticsProto,
                                     std::optional<RecordDetails>) override {
    return absl::OkStatus();
  }
  void IncrementHighFrequencyEvent(int64_t, int64_t) override {}
  void IncrementHighFrequencyDescriptorEvent(int64_t, int64_t, std::optional<RecordDetails>,
                                             int64_t) override {}
  int64_t StartDurationEvent(int64_t) override { return 0; }
  bool EndDurationEvent(int64_t) override { return false; }
  bool CancelDurationEvent(int64_t) override { return false; }
  void AddElapsedEvent(int64_t, absl::Duration, std::optional<absl::Duration>,
                       std::optional<RecordDetails>) override {}
  void AddElapsedEvent(int64_t, absl::Duration, std::optional<absl::Duration>) override {}
  void AddElapsedEvent(int64_t, absl::Duration) override {}
  void Shutdown() override {}
  void SetExperimentToken(absl::string_view) override {}
  void SetCookie(absl::string_view) override {}
};

// The installed recorder lives on this test's stack, so it has to be uninstalled before the test
// returns; the checks after installation are EXPECTs, which do not return early and skip that
// step.
TEST(LazyCreationTest, RecorderOfAnotherKindServesOnlyTheInterface) {
  ForeignRecorder foreign;
  ASSERT_TRUE(TALLYHOST(overwrite_recorder)(&foreign));
  TALLYHOST(add_instant_event)(40004);
  EXPECT_THAT(foreign.instant_codes, ElementsAre(40004));

  // Builds a consistent summary of one value: count 1, mean 1, no variance, and a sketch that also
  // counts 1. The refusal below should then be due to the kind of recorder and not to bad input.
  RecordDetails details;
  details.mutable_statistics()->set_num_values(1);
  details.mutable_statistics()->set_mean(1);
  details.mutable_statistics()->set_scaled_variance(0);
  details.mutable_statistics()->mutable_kll_sketch()->set_type(
      dist_proc::aggregation::KLL_QUANTILES);
  details.mutable_statistics()->mutable_kll_sketch()->set_num_values(1);
  const std::string bytes = details.SerializeAsString();
  // Starts non-empty so that the final comparison with "" proves the export wrote an empty string
  // into the buffer even though it had no batch to describe.
  char text[8] = "unset";

  CaptureStderr();
  TALLYHOST(add_test_code)(3);
  TALLYHOST(clear_experiment_token)();
  TALLYHOST(set_oauth_token)("token");
  EXPECT_FALSE(
      TALLYHOST(merge_summarized_metric)(10019, bytes.data(), static_cast<int32_t>(bytes.size())));
  TALLYHOST(get_last_batch_debug_string)(text, sizeof(text));
  const std::string log = GetCapturedStderr();
  // One capture covers all five calls, so each is recognised by its own operation name after the
  // shared message.
  for (const char* operation : {"add_test_code", "clear_experiment_token", "set_oauth_token",
                                "merge_summarized_metric", "get_last_batch_debug_string"}) {
    EXPECT_THAT(log, HasSubstr(std::string("Installed recorder is not a TarnwickRecorder; ") +
                               operation));
  }
  EXPECT_STREQ(text, "");
  EXPECT_TRUE(TALLYHOST(overwrite_recorder)(nullptr));
}

}  // namespace
}  // namespace delegate
}  // namespace logging
}  // namespace tarnwick
