// Wire format of the record schema: exact bytes of representative messages,
// parsing of numbers and fields the schema does not declare, and a round trip
// of a filled batch.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/escaping.h"
#include "dist_proc/aggregation/proto/aggregator.pb.h"
#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "google/protobuf/message.h"
#include "google/protobuf/util/message_differencer.h"
#include "gtest/gtest.h"
#include "logs/proto/wireless/kestrine/pellan/tarnwick/tarnwick_records.pb.h"

namespace wireless_kestrine_pellan_tarnwick {
namespace {

using ::google::protobuf::Message;
using ::google::protobuf::util::MessageDifferencer;

std::string Hex(const std::string& bytes) { return absl::BytesToHexString(bytes); }

// Serializes without requiring that required fields are set. Deterministic mode sorts map entries
// by key; without it their order is unspecified, so exact bytes can be expected only for maps with
// at most one entry.
std::string Serialize(const Message& message, bool deterministic = false) {
  std::string out;
  google::protobuf::io::StringOutputStream stream(&out);
  google::protobuf::io::CodedOutputStream coded(&stream);
  coded.SetSerializationDeterministic(deterministic);
  EXPECT_TRUE(message.SerializePartialToCodedStream(&coded));
  // The coded stream takes more of the string than it has filled. Trim gives the unused tail back,
  // which has to happen before out is returned or it would carry extra bytes.
  coded.Trim();
  return out;
}

// Holds a function that builds the message, not the message itself. An initializer list copies its
// elements, and a std::function can be copied while a unique_ptr can't.
struct EncodingCase {
  std::string name;
  std::function<std::unique_ptr<Message>()> build;
  std::string hex;
};

std::vector<EncodingCase> EncodingCases() {
  return {
      {"RecordWithCodeOnly",
       [] {
         // Tag 08 is field 1 as a varint. 10001 is 78 * 128 + 17, and the low seven bits go first:
         // 17 with the continuation bit is 91, then 78 is 4e.
         auto r = std::make_unique<Record>();
         r->set_event_code(10001);
         return r;
       },
       "08914e"},
      {"RecordWithCodeZero",
       [] {
         // The field tracks presence, so a zero that was set is still written.
         auto r = std::make_unique<Record>();
         r->set_event_code(0);
         return r;
       },
       "0800"},
      {"NegativeCodeTakesTenBytes",
       [] {
         // A negative number is encoded as a 64-bit two's complement value. At seven bits per byte
         // that takes ten bytes, nine of ff and a final 01.
         auto r = std::make_unique<Record>();
         r->set_event_code(-1);
         return r;
       },
       "08ffffffffffffffffff01"},
      {"InstantTiming",
       [] {
         auto t = std::make_unique<ClientTimingInfo_InstantTiming>();
         t->set_client_time_usec(1700000000000000);
         return t;
       },
       "088080f9c0c1c48203"},
      {"TimingOneofMemberBeforeSessionOffset",
       [] {
         // The two timings share a oneof, so setting instant_timing discards elapsed_timing and
         // its 1 doesn't appear. The session offset is set first but written last, because fields
         // are written in number order: 0a is field 1 and 18 is field 3.
         auto t = std::make_unique<ClientTimingInfo>();
         t->set_time_since_session_start_usec(5);
         t->mutable_elapsed_timing()->set_start_client_time_usec(1);
         t->mutable_instant_timing()->set_client_time_usec(2);
         return t;
       },
       "0a0208021805"},
      {"EmptyDetailsStillSerializeTheirTag",
       [] {
         auto r = std::make_unique<Record>();
         r->set_event_code(1);
         // Calling the mutable accessor is enough to make the submessage present. It is written as
         // tag 1a, field 3, with length 00.
         r->mutable_event_details();
         return r;
       },
       "08011a00"},
      {"MetricValueZeroIsPresent",
       [] {
         auto d = std::make_unique<RecordDetails>();
         d->set_metric_value(0);
         return d;
       },
       "1000"},
      {"GlobalStateWithRefreshRateZero",
       [] {
         auto g = std::make_unique<GlobalState>();
         g->set_emulator_refresh_rate(0);
         return g;
       },
       "1800"},
      {"AppTypeDefaultIsNotSerialized",
       [] { return std::make_unique<AppInstallDetails>(); },
       ""},
      {"AppTypeSetToDefaultIsSerialized",
       [] {
         // The default of this enum field is number 1, not 0. Setting it explicitly writes 1001,
         // while the untouched message in the case above writes nothing.
         auto a = std::make_unique<AppInstallDetails>();
         a->set_app_type(AppInstallDetails::APP_TYPE_KESTRINE);
         return a;
       },
       "1001"},
      {"RiskReasonsAreUnpacked",
       [] {
         // Each element repeats the tag 30, field 6, so the values 1 and 2 take four bytes.
         auto s = std::make_unique<SystemCompatibilityDetails>();
         s->add_hypervisor_risk_reasons(HYPERVISOR_RISK_REASON_AMD_UMA_FRAME_BUFFER_SIZE_TOO_SMALL);
         s->add_hypervisor_risk_reasons(HYPERVISOR_RISK_REASON_WINDOWS_ENHANCED_BIOMETRIC_SECURITY);
         return s;
       },
       "30013002"},
      {"TscOffsetsAreUnpacked",
       [] {
         // Repeated values keep the order in which they were added and are not sorted.
         auto t = std::make_unique<TscOffsetDetails>();
         t->add_offsets(3);
         t->add_offsets(1);
         t->add_offsets(2);
         return t;
       },
       "100310011002"},
      {"ShortcutAffectedFieldsAreUnpacked",
       [] {
         auto s = std::make_unique<ShortcutLifecycleDetails>();
         s->add_affected_fields(ShortcutLifecycleDetails::SHORTCUT_FIELD_TARGET);
         s->add_affected_fields(ShortcutLifecycleDetails::SHORTCUT_FIELD_PATH_NAME);
         return s;
       },
       "18051802"},
      {"SnapshotFailureReasonsArePacked",
       [] {
         // Packed elements share one tag and a length: 0a is field 1, 02 is the byte count, and 01
         // and 07 are the values.
         auto v = std::make_unique<VmSnapshotFailureDetails>();
         v->add_snapshot_failure_reasons(VmSnapshotFailureDetails::SNAPSHOT_FAILURE_REASON_SLEEP_GPU_FAILED);
         v->add_snapshot_failure_reasons(
             VmSnapshotFailureDetails::SNAPSHOT_FAILURE_REASON_INSUFFICIENT_FREE_DISK_SPACE);
         return v;
       },
       "0a020107"},
      {"EmptyPackedListWritesNothing",
       [] { return std::make_unique<VmSnapshotFailureDetails>(); },
       ""},
      {"CheckoutFieldsSerializeInNumberOrder",
       [] {
         // The setters are called out of order on purpose, with the field numbers alongside. The
         // output must run from field 3, tag 18, to field 8, tag 40.
         auto f = std::make_unique<MorvaneDetails_FlagsCheckoutDetails>();
         f->set_immediate_sync_available(true);               // 7
         f->set_morvane_module_start_timestamp_sec(5);        // 5
         f->set_use_site_count(6);                            // 6
         f->set_use_site(4);                                  // 4
         f->set_latest_experiment_token_differs(true);        // 8
         f->set_latest_flags_differ(true);                    // 3
         return f;
       },
       "180120042805300638014001"},
      {"ExitsByReasonEntry",
       [] {
         // A map entry travels as a small message: 52 is field 10, 04 its length, 08 03 the key 3
         // and 10 0a the value 10.
         auto h = std::make_unique<HaxmVcpuMetricsDetails>();
         (*h->mutable_exits_by_reason())[3] = 10;
         return h;
       },
       "52040803100a"},
      {"NegativeExitCodeTakesTenBytes",
       [] {
         auto e = std::make_unique<EmulatorExitDetails>();
         e->set_exit_code(-1);
         return e;
       },
       "48ffffffffffffffffff01"},
      {"UnsignedFieldsAreUnsignedVarints",
       [] {
         // As an unsigned 32-bit value this takes five bytes. Read as a signed number the same
         // bits are negative and would take ten, as in the cases around it.
         auto e = std::make_unique<EmulatorChildProcessExitDetails>();
         e->set_exit_code(0xC0000005u);
         return e;
       },
       "08858080800c"},
      {"NegativeInt32TakesTenBytes",
       [] {
         auto e = std::make_unique<EmulatorExitDetails>();
         e->set_stopping_reason(-2);
         return e;
       },
       "30feffffffffffffffff01"},
  };
}

// Uses the default, non-deterministic mode, which gives fixed bytes here because the only map in
// the cases has a single entry.
TEST(RecordSchemaWireTest, SerializesToExactBytes) {
  for (const EncodingCase& c : EncodingCases()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Message> message = c.build();
    EXPECT_EQ(Hex(Serialize(*message)), c.hex);
  }
}

// The prototype is a generated default instance, which lives as long as the program, so the case
// borrows the pointer without owning it.
struct ParseCase {
  std::string name;
  const Message* prototype;
  std::string input_hex;
  // Serialization of the parsed message, unknown fields included.
  std::string reserialized_hex;
  // Serialization once the unknown fields are dropped: what the schema knows.
  std::string known_hex;
};

// Adjacent string literals join into one hex string, split for the reader roughly by field.
// Unknown fields are written after the known ones, so in the first case 2001, field 4, moves
// behind 12021001, field 2. The same happens to single enum elements: of the requirements 2, 16
// and 1, the undeclared 16, hex 10, goes to the end while 2 and 1 keep their order.
std::vector<ParseCase> ParseCases() {
  // The last four cases contain nothing unknown, so both expected strings are the same. A parser
  // accepts repeated numbers packed or unpacked, but writing them again uses the form the schema
  // declares. When two members of a oneof or two entries with the same map key arrive, the later
  // one replaces the earlier, so for key 3 the value 0a gives way to 14.
  return {
      {"ReservedBatchFieldStaysUnknown", &TarnwickRecordBatch::default_instance(),
       "2001" "12021001", "12021001" "2001", "12021001"},
      {"UnknownInvariantsFieldStaysUnknown", &SessionInvariants::default_instance(),
       "f00107" "0a030a0161", "0a030a0161" "f00107", "0a030a0161"},
      {"UndeclaredEnumNumberBecomesUnknown", &WaveFormat::default_instance(),
       "5009" "0801", "0801" "5009", "0801"},
      {"ReservedExitDetailsFieldStaysUnknown", &EmulatorExitDetails::default_instance(),
       "5001" "5803", "5803" "5001", "5803"},
      {"ReservedNotificationFieldStaysUnknown",
       &KestrineNotificationDetails::default_instance(), "1801" "0801", "0801" "1801", "0801"},
      {"UnusedEligibilityFieldOneFollowsKnownFields",
       &PyralisEligibilityDetails::default_instance(), "0801" "1001" "2801", "1001" "2801" "0801",
       "1001" "2801"},
      {"ReservedLaunchSourceNumbersAreUnknown", &GameLaunchDetails::default_instance(),
       "2002" "2007", "2007" "2002", "2007"},
      {"UndeclaredRequirementKeepsDeclaredOrder",
       &SystemCompatibilityDetails::default_instance(), "3802" "3810" "3801",
       "3802" "3801" "3810", "3802" "3801"},
      {"PackedFormOfUnpackedFieldIsAccepted", &SystemCompatibilityDetails::default_instance(),
       "32020102", "30013002", "30013002"},
      {"UnpackedFormOfPackedFieldIsAccepted", &VmSnapshotFailureDetails::default_instance(),
       "08010807", "0a020107", "0a020107"},
      {"LastOneofMemberWins", &HwDetails_Gpu::default_instance(), "3802" "4003", "4003", "4003"},
      {"DuplicateMapKeyKeepsLastValue", &HaxmVcpuMetricsDetails::default_instance(),
       "52040803100a" "520408031014", "520408031014", "520408031014"},
  };
}

TEST(RecordSchemaWireTest, KeepsWhatTheSchemaDoesNotDeclare) {
  for (const ParseCase& c : ParseCases()) {
    SCOPED_TRACE(c.name);
    // New returns an empty message of the prototype's concrete type, and the caller owns it.
    std::unique_ptr<Message> message(c.prototype->New());
    std::string input = absl::HexStringToBytes(c.input_hex);
    ASSERT_TRUE(message->ParseFromString(input));
    // Must run before the unknown fields are discarded, as this is the check that parsing kept
    // them.
    EXPECT_EQ(Hex(Serialize(*message)), c.reserialized_hex);
    message->DiscardUnknownFields();
    EXPECT_EQ(Hex(Serialize(*message)), c.known_hex);
  }
}

TEST(RecordSchemaWireTest, UndeclaredEnumNumberReadsAsUnset) {
  WaveFormat format;
  // The bytes are field 10 with the value 9, which the enum doesn't declare. The number is kept
  // among the unknown fields, so the accessor reports the field as unset and returns its default.
  ASSERT_TRUE(format.ParseFromString(absl::HexStringToBytes("5009")));
  EXPECT_FALSE(format.has_sub_format());
  EXPECT_EQ(format.sub_format(), WaveFormat::KSDATAFORMAT_SUBTYPE_INVALID);
}

TEST(RecordSchemaWireTest, DefaultOfAppTypeSurvivesClear) {
  AppInstallDetails details;
  details.set_app_type(AppInstallDetails::APP_TYPE_PC);
  // Clear has to bring back the declared default, which is number 1 for this field, and not zero
  // the storage.
  details.Clear();
  EXPECT_FALSE(details.has_app_type());
  EXPECT_EQ(details.app_type(), AppInstallDetails::APP_TYPE_KESTRINE);
}

TEST(RecordSchemaWireTest, MapEntriesAreOrderedByKeyWhenDeterministic) {
  HaxmVcpuMetricsDetails a;
  (*a.mutable_exits_by_reason())[12] = 1;
  (*a.mutable_exits_by_reason())[3] = 10;
  HaxmVcpuMetricsDetails b;
  (*b.mutable_exits_by_reason())[3] = 10;
  (*b.mutable_exits_by_reason())[12] = 1;
  // Key 12 was inserted first, yet the entry for key 3 comes first in the output. Message b
  // inserts the same entries the other way round and must give identical bytes.
  EXPECT_EQ(Hex(Serialize(a, /*deterministic=*/true)), "52040803100a" "5204080c1001");
  EXPECT_EQ(Serialize(a, true), Serialize(b, true));
}

// Builds a batch that touches many of the nested messages. The tests rely on the order of its two
// records: index 0 has an instant timing and a GPU, index 1 has an elapsed timing and the
// statistics with the sketch.
TarnwickRecordBatch FilledBatch() {
  TarnwickRecordBatch batch;
  SessionInfo* session = batch.mutable_session_info();
  session->set_session_id("abcdefghijklmnopqrstuvwxyzabcdefghij");
  session->set_client_start_time_usec(1700000000000000);

  SessionInvariants* inv = batch.mutable_session_invariants();
  inv->set_tarnwick_windows_id("machine-1");
  inv->mutable_os()->set_os_version("10.0.22631");
  inv->mutable_release()->set_release_channel(RELEASE_CHANNEL_BETA);
  inv->mutable_cpu()->set_num_cores(8);
  inv->mutable_disk()->set_interface_type(TYPE_1394);
  inv->mutable_locale()->set_country_code("CH");
  inv->mutable_hypervisor()->set_hypervisor_type(HypervisorInvariants::QHAXM);
  inv->set_machine_tier(MACHINE_TIER_GOLD);
  inv->mutable_static_flags()->add_enabled_static_flag_names("a");
  inv->mutable_static_flags()->add_enabled_static_flag_names("b");
  inv->mutable_acquisition()->set_top_of_funnel_date(20240131);
  inv->mutable_system_compatibility()->mutable_incompatible_software()->set_antivirus_avg(true);
  inv->mutable_morvane()->set_overrides_applied(false);

  GlobalState* state = batch.mutable_global_state();
  LiveGame* game = state->mutable_live_games_state()->add_live_games();
  game->set_package_name("com.example.game");
  game->set_maximum_fps_setting(60);
  state->mutable_vm_snapshot_state()->set_status(VmSnapshotState::SNAPSHOT_STATUS_RESTORED);

  Record* instant = batch.add_records();
  instant->set_event_code(30005);
  // A negative time checks that the sign survives the round trip.
  instant->mutable_client_timing_info()->mutable_instant_timing()->set_client_time_usec(-7);
  instant->mutable_client_timing_info()->set_time_since_session_start_usec(12);
  RecordDetails* details = instant->mutable_event_details();
  details->set_event_descriptor(7);
  details->mutable_package_details()->set_package_name("com.example.game");
  details->mutable_game_launch_details()->set_launch_source(LAUNCH_GAME_SOURCE_SHORTCUT_DESKTOP);
  details->mutable_deep_link_details()->set_url("https://example.com/?a=b");
  HwDetails_Gpu* gpu = details->mutable_hw_details()->add_gpus();
  gpu->set_gpu_name("Adapter");
  // This setter selects the member of the driver currentness oneof that the round-trip test
  // expects to find again.
  gpu->set_secondary_driver_currentness(GRAPHICS_DRIVER_CURRENTNESS_OUTDATED);
  details->mutable_hw_details()->mutable_system()->add_bios_version("1.0");
  (*details->mutable_haxm_vcpu_metrics_details()->mutable_exits_by_reason())[18] = 99;
  details->mutable_vm_snapshot_failure_details()->add_restore_failure_reasons(
      VmSnapshotFailureDetails::RESTORE_SNAPSHOT_FAILURE_REASON_CLI_ARGS_MISMATCH);
  details->mutable_guest_psi_details()->mutable_cpu_some()->set_avg_stalling_percentage_10_seconds(
      1.5f);
  details->mutable_installer_details()->mutable_product_release_info()->set_app_version("2.0");

  Record* summarized = batch.add_records();
  summarized->set_event_code(10022);
  ClientTimingInfo_ElapsedTiming* elapsed =
      summarized->mutable_client_timing_info()->mutable_elapsed_timing();
  elapsed->set_start_client_time_usec(100);
  elapsed->set_end_client_time_usec(250);
  RecordDetails* stats_details = summarized->mutable_event_details();
  stats_details->add_histogram_buckets()->set_count(3);
  // The largest unsigned 64-bit value, which would be damaged by any step that went through a
  // signed or narrower type.
  stats_details->set_high_frequency_count(18446744073709551615u);
  Statistics* stats = stats_details->mutable_statistics();
  stats->set_num_values(4);
  stats->set_mean(2.5);
  stats->set_scaled_variance(5.0);
  stats->mutable_kll_sketch()->set_type(dist_proc::aggregation::KLL_QUANTILES);
  // The sketch requires this field. The batch counts as initialized only while it is set, and a
  // later test clears it to show the effect.
  stats->mutable_kll_sketch()->set_num_values(4);
  return batch;
}

TEST(RecordSchemaWireTest, FilledBatchRoundTrips) {
  const TarnwickRecordBatch batch = FilledBatch();
  ASSERT_TRUE(batch.IsInitialized());
  const std::string bytes = batch.SerializeAsString();

  TarnwickRecordBatch parsed;
  ASSERT_TRUE(parsed.ParseFromString(bytes));
  EXPECT_TRUE(MessageDifferencer::Equals(batch, parsed));
  // Comparing bytes works without deterministic mode because the only map filled in the batch has
  // one entry.
  EXPECT_EQ(parsed.SerializeAsString(), bytes);
  // Names the active oneof members directly, so a wrong choice is reported by itself and not only
  // as a difference between whole messages.
  EXPECT_EQ(parsed.records(1).client_timing_info().timing_type_case(),
            ClientTimingInfo::kElapsedTiming);
  EXPECT_EQ(parsed.records(0).event_details().hw_details().gpus(0).gpu_driver_currentness_case(),
            HwDetails_Gpu::kSecondaryDriverCurrentness);
}

TEST(RecordSchemaWireTest, SketchWithoutRequiredFieldFailsTheFullParseOnly) {
  TarnwickRecordBatch batch = FilledBatch();
  batch.mutable_records(1)->mutable_event_details()->mutable_statistics()->mutable_kll_sketch()
      ->clear_num_values();
  EXPECT_FALSE(batch.IsInitialized());
  // The partial variant is needed because the normal one expects an initialized message.
  const std::string bytes = batch.SerializePartialAsString();

  TarnwickRecordBatch parsed;
  // The bytes are well formed, but the full parse also checks required fields, down through nested
  // messages. One missing number deep in a record therefore fails the whole batch.
  EXPECT_FALSE(parsed.ParseFromString(bytes));
  // The partial parse skips that check. It clears the message first, so whatever the failed
  // attempt left in it doesn't matter.
  EXPECT_TRUE(parsed.ParsePartialFromString(bytes));
  EXPECT_FALSE(parsed.IsInitialized());
  EXPECT_EQ(parsed.SerializePartialAsString(), bytes);
}

// A required field counts only when the message that holds it is present. Statistics without a
// sketch therefore pass the check that an incomplete sketch fails.
TEST(RecordSchemaWireTest, StatisticsWithoutSketchIsValid) {
  RecordDetails details;
  details.mutable_statistics()->set_num_values(1);
  EXPECT_TRUE(details.IsInitialized());
}

}  // namespace
}  // namespace wireless_kestrine_pellan_tarnwick
