// tallyhost.dll's exports on a recorder created on first use (debug
// transport): events and their details, invariants and global state with
// their buffers, sessions, batch metadata and shutdown. Each test flushes
// what it recorded by starting a new session and reads the batch back.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "pellan/games/tarnwick/logging/delegate/testing/tallyhost_dll.h"

namespace tarnwick {
namespace logging {
namespace delegate {
namespace {

using ::tarnwick::logging::delegate::testing::LastBatch;
using ::tarnwick::logging::delegate::testing::LastBatchText;
using ::tarnwick::logging::delegate::testing::RecordsOf;
using ::tarnwick::logging::delegate::testing::SetRegistryLogSource;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;
using ::wireless_kestrine_pellan_tarnwick::GlobalState;
using ::wireless_kestrine_pellan_tarnwick::Record;
using ::wireless_kestrine_pellan_tarnwick::RecordDetails;
using ::wireless_kestrine_pellan_tarnwick::SessionInvariants;
using ::wireless_kestrine_pellan_tarnwick::TarnwickRecordBatch;

// A code without histogram buckets or other options.
constexpr int64_t kPlainCode = 40001;
// Samples under this code end up in histogram_buckets, and so does a finished duration; values
// under the next code end up in statistics. The tests rely on that difference, so neither can be
// swapped for a plain code.
constexpr int64_t kHistogramCode = 10008;
constexpr int64_t kSummarizedCode = 10019;

// The tests share one recorder in the loaded DLL, so queued events, open durations and invariants
// carry over from one test to the next. A test therefore has to flush what it recorded, and a
// check of a whole message depends on what ran before it.
class ExportsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Must come before the first export call, because creating the recorder reads this registry
    // value.
    SetRegistryLogSource(std::nullopt);
    // Creates the recorder, then empties its queue.
    TALLYHOST(start_new_session)();
  }

  // Flushes and returns the batch.
  static TarnwickRecordBatch Flush() {
    // start_new_session flushes before it opens the new session, so LastBatch then returns what
    // was queued up to this call.
    TALLYHOST(start_new_session)();
    return LastBatch();
  }

  // The only record of `code` in `batch`.
  static Record OnlyRecord(const TarnwickRecordBatch& batch, int64_t code) {
    std::vector<Record> records = RecordsOf(batch, code);
    EXPECT_EQ(records.size(), 1u) << "code " << code;
    // With no match this returns an empty Record, so the caller's own checks fail with a message
    // instead of reading past an empty vector.
    return records.empty() ? Record() : records[0];
  }

  static SessionInvariants CurrentInvariants() {
    // The first call passes no buffer and only learns the size; the second fills a string of
    // exactly that size. Nothing may change the invariants in between, or the second size would
    // differ.
    const int64_t size = TALLYHOST(get_session_invariants)(nullptr, 0);
    std::string bytes(size, '\0');
    EXPECT_EQ(TALLYHOST(get_session_invariants)(bytes.data(), size), size);
    SessionInvariants invariants;
    EXPECT_TRUE(invariants.ParseFromString(bytes));
    return invariants;
  }
};

std::string Serialized(const google::protobuf::Message& message) {
  return message.SerializeAsString();
}

TEST_F(ExportsTest, InstantEventsCarryTheDetailsTheirArgumentsName) {
  RecordDetails crash;
  crash.mutable_package_details()->set_package_name("from.bytes");
  const std::string bytes = Serialized(crash);
  const int32_t length = static_cast<int32_t>(bytes.size());
  // The calls below pass length 2, which leaves out the NUL that the literal adds to the array.
  const char garbage[] = "\x0a\xff";

  // Each call has its own code, so OnlyRecord can match one call to one record whatever the order
  // in the batch.
  TALLYHOST(add_instant_event)(41001);
  TALLYHOST(add_instant_event_with_descriptor)(41002, 9);
  // 1 << 40 is 1099511627776, which does not fit in 32 bits, so a narrowing anywhere on the way to
  // the batch would change the printed metric.
  TALLYHOST(add_instant_event_with_metric)(41003, int64_t{1} << 40);
  TALLYHOST(add_instant_event_with_serialized_details)(41004, bytes.data(), length);
  TALLYHOST(add_instant_event_with_descriptor_and_serialized_details)(41005, 9, bytes.data(),
                                                                      length);
  TALLYHOST(add_instant_event_with_metric_and_serialized_details)(41006, 5, bytes.data(), length);
  TALLYHOST(add_instant_event_with_package_name)(41007, "com.example");
  // A null name still gives package details, holding an empty name. The expected text shows the
  // field because it is present, unlike event 41001, which has no details at all.
  TALLYHOST(add_instant_event_with_package_name)(41008, nullptr);
  TALLYHOST(add_instant_event_with_package_details)(41009, "com.example", "1.0", 3);
  TALLYHOST(add_instant_event_with_descriptor_and_package_name)(41010, 9, "com.example");
  // The null version becomes an empty string and the version code -1 is stored as given, not taken
  // to mean that there is none.
  TALLYHOST(add_instant_event_with_descriptor_and_package_details)(41011, 9, "p", nullptr, -1);
  TALLYHOST(add_instant_event_with_metric_and_package_name)(41012, 5, "com.example");
  TALLYHOST(add_instant_event_with_metric_and_package_details)(41013, 5, "p", "v", 2);
  // Bytes that do not parse, a negative length and a null pointer with a
  // length give the event without details, silently.
  CaptureStderr();
  TALLYHOST(add_instant_event_with_serialized_details)(41014, garbage, 2);
  // The bytes themselves are valid here; the negative length alone drops the package details,
  // while the descriptor 9 is kept.
  TALLYHOST(add_instant_event_with_descriptor_and_serialized_details)(41015, 9, bytes.data(), -1);
  TALLYHOST(add_instant_event_with_metric_and_serialized_details)(41016, 5, nullptr, 8);
  EXPECT_THAT(GetCapturedStderr(), IsEmpty());

  const TarnwickRecordBatch batch = Flush();
  // ShortDebugString prints the fields that are set, even to an empty string, and skips the
  // others. Comparing whole strings therefore also catches a field that should not be there.
  const std::vector<std::pair<int64_t, std::string>> expected = {
      {41001, ""},
      {41002, "event_descriptor: 9"},
      {41003, "metric_value: 1099511627776"},
      {41004, "package_details { package_name: \"from.bytes\" }"},
      {41005, "event_descriptor: 9 package_details { package_name: \"from.bytes\" }"},
      {41006, "metric_value: 5 package_details { package_name: \"from.bytes\" }"},
      {41007, "package_details { package_name: \"com.example\" }"},
      {41008, "package_details { package_name: \"\" }"},
      {41009,
       "package_details { package_name: \"com.example\" version_string: \"1.0\" version_code: 3 "
       "}"},
      {41010, "event_descriptor: 9 package_details { package_name: \"com.example\" }"},
      {41011,
       "event_descriptor: 9 package_details { package_name: \"p\" version_string: \"\" "
       "version_code: -1 }"},
      {41012, "metric_value: 5 package_details { package_name: \"com.example\" }"},
      {41013,
       "metric_value: 5 package_details { package_name: \"p\" version_string: \"v\" "
       "version_code: 2 }"},
      {41014, ""},
      {41015, "event_descriptor: 9"},
      {41016, "metric_value: 5"},
  };
  for (const auto& [code, details] : expected) {
    const Record record = OnlyRecord(batch, code);
    EXPECT_EQ(record.event_details().ShortDebugString(), details) << "code " << code;
    EXPECT_TRUE(record.client_timing_info().has_instant_timing()) << "code " << code;
  }
}

TEST_F(ExportsTest, CountersFoldIntoOneRecordPerKey) {
  // The steps add up, so three calls with 2, 3 and 5 give a single record with a count of 10.
  TALLYHOST(increment_high_frequency_event_step)(42001, 2);
  TALLYHOST(increment_high_frequency_event_step)(42001, 3);
  TALLYHOST(increment_high_frequency_event_step)(42001, 5);
  TALLYHOST(increment_high_frequency_event)(42002);
  TALLYHOST(increment_high_frequency_event)(42002);
  TALLYHOST(increment_high_frequency_descriptor_event)(42003, 1);
  // The descriptor is part of the key. Descriptor 1 gets 1 from the call before and 2^33 from this
  // one, together 8589934593, which needs more than 32 bits; descriptor 2 stays a record of its
  // own with a count of 1.
  TALLYHOST(increment_high_frequency_descriptor_event_step)(42003, 1, int64_t{1} << 33);
  TALLYHOST(increment_high_frequency_descriptor_event)(42003, 2);

  const TarnwickRecordBatch batch = Flush();
  const Record steps = OnlyRecord(batch, 42001);
  EXPECT_EQ(steps.event_details().high_frequency_count(), 10u);
  // A folded counter covers a span of time, so it has elapsed timing where a single event has
  // instant timing.
  EXPECT_TRUE(steps.client_timing_info().has_elapsed_timing());
  EXPECT_EQ(OnlyRecord(batch, 42002).event_details().high_frequency_count(), 2u);
  const std::vector<Record> by_descriptor = RecordsOf(batch, 42003);
  ASSERT_EQ(by_descriptor.size(), 2u);
  // The expected count is chosen by descriptor, so the order of the two records does not matter.
  for (const Record& record : by_descriptor) {
    const uint64_t expected =
        record.event_details().event_descriptor() == 1 ? (uint64_t{1} << 33) + 1 : 1;
    EXPECT_EQ(record.event_details().high_frequency_count(), expected);
  }
}

TEST_F(ExportsTest, HistogramAndSummarizedValuesBecomeOneRecordEach) {
  RecordDetails details;
  details.mutable_package_details()->set_package_name("keyed");
  const std::string bytes = Serialized(details);
  TALLYHOST(increment_histogram_metric)(kHistogramCode, 3500);
  TALLYHOST(increment_histogram_metric)(kHistogramCode, 10);
  TALLYHOST(increment_histogram_metric_with_serialized_details)(
      kHistogramCode, 10, bytes.data(), static_cast<int32_t>(bytes.size()));
  // Gives the same package details as the serialized bytes above, so both samples must fall into
  // one record. The next call adds a version, which makes a different key.
  TALLYHOST(increment_histogram_metric_with_package_name)(kHistogramCode, 10, "keyed");
  TALLYHOST(increment_histogram_metric_with_package_details)(kHistogramCode, 10, "keyed", "1", 1);
  TALLYHOST(increment_summarized_metric)(kSummarizedCode, 4);
  TALLYHOST(increment_summarized_metric)(kSummarizedCode, 8);
  TALLYHOST(increment_summarized_metric_with_serialized_details)(
      kSummarizedCode, 1, bytes.data(), static_cast<int32_t>(bytes.size()));

  const TarnwickRecordBatch batch = Flush();
  // Plain, keyed by name (bytes and name give the same key), keyed by
  // name and version.
  const std::vector<Record> histograms = RecordsOf(batch, kHistogramCode);
  ASSERT_EQ(histograms.size(), 3u);
  int64_t counted = 0;
  for (const Record& record : histograms) {
    EXPECT_GT(record.event_details().histogram_buckets_size(), 0);
    for (const auto& bucket : record.event_details().histogram_buckets()) {
      counted += bucket.count();
    }
  }
  // Five samples went in: two plain, two under the name and one under name and version. Summing
  // the bucket counts over the three records shows that none was lost or counted twice, without
  // tying the test to bucket limits.
  EXPECT_EQ(counted, 5);
  const std::vector<Record> summarized = RecordsOf(batch, kSummarizedCode);
  ASSERT_EQ(summarized.size(), 2u);
  for (const Record& record : summarized) {
    const bool keyed = record.event_details().has_package_details();
    // The plain record holds 4 and 8, so two values with mean 6.0; the keyed one holds the single
    // value 1.
    EXPECT_EQ(record.event_details().statistics().num_values(), keyed ? 1 : 2);
    if (!keyed) {
      EXPECT_DOUBLE_EQ(record.event_details().statistics().mean(), 6.0);
    }
  }
}

TEST_F(ExportsTest, MergeOfStatisticsNeedsEveryField) {
  for (int64_t value : {3, 5, 7}) TALLYHOST(increment_summarized_metric)(kSummarizedCode, value);
  // Takes real statistics from the recorder instead of filling them in by hand, so the message has
  // the fields a merge asks for. The flush also empties the queue, so these three values cannot
  // mix with the merge below.
  RecordDetails computed = OnlyRecord(Flush(), kSummarizedCode).event_details();
  computed.mutable_package_details()->set_package_name("merged");
  const std::string good = Serialized(computed);
  EXPECT_TRUE(
      TALLYHOST(merge_summarized_metric)(43001, good.data(), static_cast<int32_t>(good.size())));

  struct Case {
    std::string bytes;
    // Zero stands for the real size of bytes; other values are passed on unchanged, which is how
    // the negative lengths reach the export.
    int32_t length;
    const char* message;
  };
  RecordDetails no_mean = computed;
  no_mean.mutable_statistics()->clear_mean();
  RecordDetails no_statistics = computed;
  no_statistics.clear_statistics();
  // The message without a mean appears twice to fix the order of checks. With length -2 it gets
  // the parse error, and only with its real length the one about the missing mean. An absent
  // statistics message is reported separately from a field missing inside it.
  const Case cases[] = {
      {"\x0a\xff", 2, "Unable to parse serialized RecordDetails message"},
      {good, -1, "Unable to parse serialized RecordDetails message"},
      {Serialized(no_mean), -2, "Unable to parse serialized RecordDetails message"},
      {Serialized(no_mean), 0, "Statistics for merging missing required mean field"},
      {Serialized(no_statistics), 0,
       "RecordDetails for merging missing required statistics field"},
  };
  for (const Case& c : cases) {
    const int32_t length = c.length == 0 ? static_cast<int32_t>(c.bytes.size()) : c.length;
    CaptureStderr();
    EXPECT_FALSE(TALLYHOST(merge_summarized_metric)(43001, c.bytes.data(), length));
    EXPECT_THAT(GetCapturedStderr(), HasSubstr(c.message));
  }

  // The refused merges used the same code as the good one. A count of 3, from the values 3, 5 and
  // 7, shows that they added nothing to it.
  const Record merged = OnlyRecord(Flush(), 43001);
  EXPECT_EQ(merged.event_details().statistics().num_values(), 3);
  EXPECT_EQ(merged.event_details().package_details().package_name(), "merged");
}

TEST_F(ExportsTest, DurationsEndOnceAndAddedDurationsLastTheirLength) {
  // Ids come from one sequence shared by the codes: the third duration has another code and still
  // gets first + 2.
  const int64_t first = TALLYHOST(start_duration_event)(kPlainCode);
  const int64_t second = TALLYHOST(start_duration_event)(kPlainCode);
  const int64_t third = TALLYHOST(start_duration_event)(kHistogramCode);
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(third, first + 2);
  EXPECT_TRUE(TALLYHOST(end_duration_event)(first));
  EXPECT_FALSE(TALLYHOST(end_duration_event)(first));
  // Ending or cancelling uses up the id, so a later call of either kind returns false and cannot
  // record the duration a second time.
  EXPECT_FALSE(TALLYHOST(cancel_duration_event)(first));
  EXPECT_TRUE(TALLYHOST(cancel_duration_event)(second));
  EXPECT_FALSE(TALLYHOST(end_duration_event)(second));
  EXPECT_TRUE(TALLYHOST(end_duration_event)(third));
  EXPECT_FALSE(TALLYHOST(end_duration_event)(-1));
  // The length is in milliseconds and the timing in microseconds, so 1500 must show as a
  // difference of 1500000. For the negative length the test asks only that the end does not come
  // before the start.
  TALLYHOST(add_duration_event)(44001, 1500);
  TALLYHOST(add_duration_event)(44002, -1500);

  const TarnwickRecordBatch batch = Flush();
  // Two durations were started with this code, but the cancelled one leaves no record, so exactly
  // one is found.
  EXPECT_TRUE(OnlyRecord(batch, kPlainCode).client_timing_info().has_elapsed_timing());
  // The histogram code's duration became a histogram sample.
  EXPECT_GT(OnlyRecord(batch, kHistogramCode).event_details().histogram_buckets_size(), 0);
  const Record added = OnlyRecord(batch, 44001);
  const auto& added_timing = added.client_timing_info().elapsed_timing();
  EXPECT_EQ(added_timing.end_client_time_usec() - added_timing.start_client_time_usec(), 1500000);
  const Record negative = OnlyRecord(batch, 44002);
  const auto& negative_timing = negative.client_timing_info().elapsed_timing();
  EXPECT_GE(negative_timing.end_client_time_usec(), negative_timing.start_client_time_usec());
}

TEST_F(ExportsTest, InvariantSettersMergeOneSubMessageEach) {
  // A null string is stored as a present but empty field, which is why the expected message sets
  // os_version to an empty string; part_num below works the same way.
  TALLYHOST(set_os_invariants)(nullptr, "19045");
  TALLYHOST(set_release_invariants)("2.0");
  // The three counts differ so that swapped arguments would show: 8 cores, 16 logical processors,
  // 32 threads.
  TALLYHOST(set_cpu_invariants)("Vendor", "Model", 8, 16, 32);
  TALLYHOST(set_gpu_invariants)("Gpu", int64_t{8} << 30, "31.0");
  TALLYHOST(set_memory_invariants)(int64_t{32} << 30, 3200, nullptr);
  TALLYHOST(set_locale_invariants)("CH", "de");
  TALLYHOST(set_motherboard_invariants)("Board", "X1");
  TALLYHOST(set_graphics_invariants)("API_PYRALIS");
  TALLYHOST(set_hypervisor_invariants)("WHPX", "10.0");

  SessionInvariants expected;
  expected.mutable_os()->set_os_version("");
  expected.mutable_os()->set_os_build("19045");
  expected.mutable_release()->set_app_version("2.0");
  auto* cpu = expected.mutable_cpu();
  cpu->set_cpu_manufacturer("Vendor");
  cpu->set_cpu_version("Model");
  cpu->set_num_cores(8);
  cpu->set_num_logical_processors(16);
  cpu->set_thread_count(32);
  expected.mutable_gpu()->set_gpu_name("Gpu");
  expected.mutable_gpu()->set_gpu_adapter_ram_bytes(int64_t{8} << 30);
  expected.mutable_gpu()->set_gpu_driver_version("31.0");
  expected.mutable_memory()->set_memory_size_bytes(int64_t{32} << 30);
  expected.mutable_memory()->set_clock_speed(3200);
  expected.mutable_memory()->set_part_num("");
  expected.mutable_locale()->set_country_code("CH");
  expected.mutable_locale()->set_language_code("de");
  expected.mutable_motherboard()->set_manufacturer("Board");
  expected.mutable_motherboard()->set_product("X1");
  expected.mutable_graphics()->set_backend_api_type(wireless_kestrine_pellan_tarnwick::API_PYRALIS);
  expected.mutable_hypervisor()->set_hypervisor_type(
      wireless_kestrine_pellan_tarnwick::HypervisorInvariants::WHPX);
  expected.mutable_hypervisor()->set_version("10.0");
  SessionInvariants current = CurrentInvariants();
  // No disk invariants were set above, so they are left out here and tested in the loop below. The
  // rest is compared as a whole, so this test counts on no earlier one having set another field.
  // The buffer test sets tarnwick_windows_id, and must stay after this one.
  current.clear_disk();
  EXPECT_EQ(current.ShortDebugString(), expected.ShortDebugString());

  // Enum names: exact, case-sensitive; unknown names store 0.
  const std::pair<const char*, int> disks[] = {
      {"1394", 5}, {"NVME", 18}, {"nvme", 0}, {"TYPE_1394", 5}, {nullptr, 0}};
  // The invariants persist between rounds, so reading 0 for the lower-case name right after 18
  // shows that an unknown name overwrites the old value. The presence check tells a stored 0 from
  // a field that was never set.
  for (const auto& [name, value] : disks) {
    TALLYHOST(set_disk_invariants)(name, 512);
    const SessionInvariants invariants = CurrentInvariants();
    EXPECT_TRUE(invariants.disk().has_interface_type()) << (name ? name : "null");
    EXPECT_EQ(invariants.disk().interface_type(), value) << (name ? name : "null");
  }
  // The graphics and hypervisor types still hold valid values from above, so 0 below means that
  // the unknown names replaced them.
  TALLYHOST(set_graphics_invariants)("api_pyralis");
  TALLYHOST(set_hypervisor_invariants)("Unknown hypervisor", nullptr);
  const SessionInvariants unknown = CurrentInvariants();
  EXPECT_TRUE(unknown.graphics().has_backend_api_type());
  EXPECT_EQ(unknown.graphics().backend_api_type(), 0);
  EXPECT_EQ(unknown.hypervisor().hypervisor_type(), 0);
  EXPECT_EQ(unknown.cpu().num_cores(), 8);  // Other invariants stay.
}

// The buffer exports of the invariants and the global state.
struct BufferExport {
  const char* name;
  // Returns the size the message needs, whether or not anything was copied.
  int64_t (*get)(char*, int64_t);
  bool (*merge)(const void*, int32_t);
  std::string sample;
  const char* copying;
  const char* null_buffer;  // With the size appended.
  const char* parse_error;
};

// Pairs each get with its merge, so one test can put both kinds of state through the same steps.
// The samples set a single field each, which the final substring check of that test relies on.
std::vector<BufferExport> BufferExports() {
  SessionInvariants invariants;
  invariants.set_tarnwick_windows_id("machine");
  GlobalState state;
  state.set_emulator_refresh_rate(120);
  return {
      {"invariants", TALLYHOST(get_session_invariants), TALLYHOST(merge_session_invariants),
       Serialized(invariants), "Copying invariant buffer",
       "Buffer cannot be null, required buffer of size ",
       "Unable to parse serialized SessionInvariants message"},
      {"global state", TALLYHOST(get_global_state), TALLYHOST(merge_global_state),
       Serialized(state), "Copying global state buffer", "Global state buffer has a size of ",
       "Unable to parse serialized GlobalState message"},
  };
}

TEST_F(ExportsTest, BufferExportsCopyOnlyWhatFits) {
  for (const BufferExport& e : BufferExports()) {
    SCOPED_TRACE(e.name);
    CaptureStderr();
    EXPECT_FALSE(e.merge("\x0a\xff", 2));
    EXPECT_FALSE(e.merge(e.sample.data(), -1));
    EXPECT_FALSE(e.merge(nullptr, 3));
    const std::string refusals = GetCapturedStderr();
    EXPECT_THAT(refusals, HasSubstr(e.parse_error));
    EXPECT_TRUE(e.merge(e.sample.data(), static_cast<int32_t>(e.sample.size())));

    CaptureStderr();
    // A null buffer is refused whatever size comes with it, here 1000, but the call still returns
    // the needed size and logs it.
    const int64_t size = e.get(nullptr, 1000);
    EXPECT_THAT(GetCapturedStderr(), HasSubstr(absl::StrCat(e.null_buffer, size)));
    // The state may also hold fields set by earlier tests, so the size can be larger than the
    // sample but not smaller.
    ASSERT_GE(size, static_cast<int64_t>(e.sample.size()));

    // One byte more than needed, filled with a marker, so that a write past the stated size
    // becomes visible.
    std::string buffer(size + 1, '#');
    CaptureStderr();
    EXPECT_EQ(e.get(buffer.data(), size - 1), size);
    EXPECT_EQ(e.get(buffer.data(), -1), size);
    EXPECT_THAT(GetCapturedStderr(),
                HasSubstr(absl::StrCat("Insufficient buffer size of ", size - 1,
                                       ", required buffer of size ", size)));
    // A buffer one byte too short gets nothing at all, not a truncated message, and the caller can
    // retry with the returned size.
    EXPECT_EQ(buffer, std::string(size + 1, '#'));

    CaptureStderr();
    EXPECT_EQ(e.get(buffer.data(), size), size);
    EXPECT_THAT(GetCapturedStderr(), HasSubstr(e.copying));
    EXPECT_EQ(buffer[size], '#');
    // Merging keeps the fields already there, so the output can be more than the sample. The
    // sample's single field is written as one unbroken run of bytes, so it can be found as a
    // substring.
    EXPECT_THAT(buffer.substr(0, size), HasSubstr(e.sample));
  }
}

TEST_F(ExportsTest, LastBatchTextIsAlwaysTerminated) {
  TALLYHOST(add_instant_event)(kPlainCode);
  Flush();
  const std::string text = LastBatchText();
  // The text must be longer than the small sizes used below, or the calls would not have to cut
  // it.
  ASSERT_GT(text.size(), 10u);

  char buffer[8];
  std::memset(buffer, '#', sizeof(buffer));
  // None of these three calls has room for even a terminator, so they must return without writing.
  TALLYHOST(get_last_batch_debug_string)(buffer, 0);
  TALLYHOST(get_last_batch_debug_string)(buffer, -4);
  TALLYHOST(get_last_batch_debug_string)(nullptr, 8);
  EXPECT_EQ(buffer[0], '#');
  // Size 1 has room for the NUL only, so no character is copied and the second byte keeps its
  // marker.
  TALLYHOST(get_last_batch_debug_string)(buffer, 1);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], '#');
  // Size 5 gives four characters and a NUL at index 4; index 5 lies outside the stated size and
  // stays untouched.
  TALLYHOST(get_last_batch_debug_string)(buffer, 5);
  EXPECT_EQ(std::string(buffer), text.substr(0, 4));
  EXPECT_EQ(buffer[5], '#');
}

TEST_F(ExportsTest, NewSessionsFlushAndKeepOrReplaceInvariants) {
  TALLYHOST(set_locale_invariants)("FR", "fr");
  TALLYHOST(add_instant_event)(kPlainCode);
  const TarnwickRecordBatch before = Flush();
  // Queued so that the refused call below has something to flush.
  TALLYHOST(add_instant_event)(kPlainCode);

  CaptureStderr();
  EXPECT_FALSE(TALLYHOST(start_new_session_overwrite_invariants)("\x0a\xff", 2));
  EXPECT_THAT(GetCapturedStderr(),
              HasSubstr("Unable to parse serialized SessionInvariants message"));
  const TarnwickRecordBatch flushed = LastBatch();
  // If the refused call had not flushed, LastBatch would still return the earlier batch and the
  // ids would be equal.
  EXPECT_NE(flushed.session_info().session_id(), before.session_info().session_id());
  EXPECT_EQ(CurrentInvariants().locale().country_code(), "FR");

  SessionInvariants replacement;
  replacement.mutable_release()->set_app_version("3.0");
  const std::string bytes = Serialized(replacement);
  TALLYHOST(add_instant_event)(kPlainCode);
  EXPECT_TRUE(TALLYHOST(start_new_session_overwrite_invariants)(
      bytes.data(), static_cast<int32_t>(bytes.size())));
  // The flushed batch carries the old invariants; the new session the new.
  EXPECT_EQ(LastBatch().session_invariants().locale().country_code(), "FR");
  // The replacement sets only the release, so equality also shows that the locale was dropped and
  // not merged.
  EXPECT_EQ(CurrentInvariants().ShortDebugString(), replacement.ShortDebugString());
  EXPECT_FALSE(TALLYHOST(start_new_session_overwrite_invariants)(bytes.data(), -1));
  EXPECT_EQ(CurrentInvariants().ShortDebugString(), replacement.ShortDebugString());
}

TEST_F(ExportsTest, MetadataTravelsWithTheBatchesAfterIt) {
  TALLYHOST(add_test_code)(77);
  TALLYHOST(set_quessel_cookie)("cookie-1");
  TALLYHOST(set_oauth_token)("dropped with the debug transport");
  TALLYHOST(set_oauth_token)(nullptr);
  TALLYHOST(add_instant_event)(kPlainCode);
  // The debug transport prints its batches to standard output, so the capture has to start before
  // the first flush that the token causes.
  CaptureStdout();
  // The NUL in the middle shows that the token is taken by length and not as a C string.
  const char token[] = {'t', '\0', 'k'};
  // A new token flushes what was queued before it.
  TALLYHOST(set_experiment_token)(token, 3);
  TALLYHOST(add_instant_event)(kPlainCode);
  CaptureStderr();
  // Both calls must leave the current token alone and flush nothing. An extra flush would change
  // the number of parts, and a lost token would be missing from parts[1].
  TALLYHOST(set_experiment_token)(token, -3);
  TALLYHOST(set_experiment_token)(nullptr, 3);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("Unable to read experiment token of length -3"));
  TALLYHOST(start_new_session)();
  TALLYHOST(add_instant_event)(kPlainCode);
  // Clearing flushes first, so the event queued just before still goes out with the token and only
  // the one after it goes without.
  TALLYHOST(clear_experiment_token)();
  TALLYHOST(add_instant_event)(kPlainCode);
  TALLYHOST(start_new_session)();
  const std::string printed = GetCapturedStdout();

  // Four batches; the token and cookie lines of batch i end part i.
  const std::vector<std::string> parts = absl::StrSplit(printed, "Exporting:\n");
  ASSERT_EQ(parts.size(), 5u) << printed;
  const std::string with_token = absl::StrCat("Experiment token: ", std::string(token, 3), "\n");
  EXPECT_THAT(parts[0], HasSubstr("Quessel cookie: cookie-1"));
  EXPECT_THAT(parts[0], Not(HasSubstr("Experiment token")));
  EXPECT_THAT(parts[1], HasSubstr(with_token));
  EXPECT_THAT(parts[2], HasSubstr(with_token));  // Cleared after its flush.
  EXPECT_THAT(parts[3], Not(HasSubstr("Experiment token")));
}

TEST_F(ExportsTest, LogSourcesAreTheRecordersOwn) {
  // Both exports return a constant, so a log source from the registry or from initialize_recorder
  // does not change them.
  EXPECT_EQ(TALLYHOST(tarnwick_recorder_log_source)(), 1518);
  EXPECT_EQ(TALLYHOST(tarnwick_emulator_windows_log_source)(), 1518);
}

// Last: the recorder stays installed after shutdown.
TEST_F(ExportsTest, ShutdownFlushesOnceAndLaterEventsWaitForANewSession) {
  TALLYHOST(add_instant_event)(45001);
  // Left open on purpose, so that shutdown finds a duration still running. It is reported as a
  // record of code 4 whose descriptor is this event's code, 45002.
  const int64_t running = TALLYHOST(start_duration_event)(45002);
  TALLYHOST(shutdown_recorder)();
  const TarnwickRecordBatch last = LastBatch();
  EXPECT_EQ(RecordsOf(last, 45001).size(), 1u);
  EXPECT_EQ(RecordsOf(last, 2).size(), 1u);
  const std::vector<Record> unfinished = RecordsOf(last, 4);
  ASSERT_EQ(unfinished.size(), 1u);
  EXPECT_EQ(unfinished[0].event_details().event_descriptor(), 45002);

  TALLYHOST(add_instant_event)(45003);
  // A second shutdown flushes nothing, so LastBatch still returns the first one's batch and 45003
  // is not in it.
  TALLYHOST(shutdown_recorder)();
  EXPECT_TRUE(RecordsOf(LastBatch(), 45003).empty());
  // Shutdown reported the duration but did not end it, so its id is still valid here.
  EXPECT_TRUE(TALLYHOST(end_duration_event)(running));
  const TarnwickRecordBatch later = Flush();
  EXPECT_EQ(RecordsOf(later, 45003).size(), 1u);
  EXPECT_EQ(RecordsOf(later, 2).size(), 1u);
}

}  // namespace
}  // namespace delegate
}  // namespace logging
}  // namespace tarnwick
