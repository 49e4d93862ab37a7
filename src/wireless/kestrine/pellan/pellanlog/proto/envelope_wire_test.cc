// Wire format of the envelope schemas: exact bytes of the Parts' worked
// examples, parsing of numbers and fields the schemas do not declare, and
// the options that the envelope's descriptors carry.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/escaping.h"
#include "devtools/staticanalysis/pipeline/analyzers/proto_best_practices/proto/optouts.pb.h"
#include "dist_proc/aggregation/proto/message_set.pb.h"
#include "experiments/framework/extensions/ostrelle/proto/experiment_ids.pb.h"
#include "gmock/gmock.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/message.h"
#include "google/protobuf/unknown_field_set.h"
#include "gtest/gtest.h"
#include "marlix/marlix.pb.h"
#include "protobuf/contrib/tovrel/options/js_enum.pb.h"
#include "wireless/kestrine/pellan/pellanlog/cplusplus/proto/log_context.pb.h"
#include "wireless/kestrine/pellan/pellanlog/proto/brindlemoor_logger_remote_config_metadata.pb.h"
#include "wireless/kestrine/pellan/pellanlog/proto/clientanalytics.pb.h"
#include "wireless/kestrine/pellan/pellanlog/proto/compliance.pb.h"

namespace wireless_kestrine_pellan_pellanlog {
namespace {

using ::google::protobuf::Message;
using ::testing::ElementsAre;
using ::wireless_kestrine_pellan_pellanlog::cplusplus::proto::LogContext;

// Yields lowercase digits, so the expected strings in this file must be lowercase too; the
// comparisons are on text, not on bytes.
std::string Hex(const std::string& bytes) { return absl::BytesToHexString(bytes); }
// The input must be an even number of valid hex digits, with no spaces or prefix.
std::string Bytes(const std::string& hex) { return absl::HexStringToBytes(hex); }

// One row of the table below. `build` returns its message through the base `Message` type, so a
// single loop can serialize and parse rows of unrelated types. `hex` may be given as several
// adjacent literals, one per field, which the compiler joins into one string.
struct EncodingCase {
  std::string name;
  std::function<std::unique_ptr<Message>()> build;
  std::string hex;
};

// To read the hex, split each field into a tag and a value. The tag is a varint of the field
// number times 8 plus the wire type: 0 for varint, 2 for length-delimited, 5 for four fixed bytes.
// So 08 is field 1 as a varint, and the 1a after it in the first row is the value 26.
TEST(EnvelopeWireTest, MessagesSerializeToExactBytes) {
  const EncodingCase cases[] = {
      {"ClientInfoFromLogSourceAlone",
       [] {
         auto m = std::make_unique<ClientInfo>();
         m->set_client_type(ClientInfo::TARNWICK);
         return m;
       },
       "081a"},
      {"ClientInfoWithEmptyDescription",
       [] {
         auto m = std::make_unique<ClientInfo>();
         m->set_client_type(ClientInfo::TARNWICK);
         // Calling the mutable accessor is enough to make the submessage present, even with
         // nothing set in it. It then costs a tag and a zero length: b201 is 178, which is field
         // 22 with wire type 2, followed by 00.
         m->mutable_tarnwick_client_info();
         return m;
       },
       "081ab20100"},
      {"TarnwickClientInfoInFieldOrder",
       [] {
         auto m = std::make_unique<TarnwickClientInfo>();
         // The setters run out of field order on purpose of the check: this field is set first but
         // comes out last, as 4a (field 9), while `build_version` is set last and comes out first.
         // The repeated tag "x" must appear twice, since repeated fields keep duplicates: 06 is
         // the length of two three-byte entries.
         m->mutable_forced_experiment_info()->add_forced_experiment_tags("x");
         m->mutable_forced_experiment_info()->add_forced_experiment_tags("x");
         m->set_cpu_manufacturer(TarnwickClientInfo::MANUFACTURER_AMD);
         m->set_tarnwick_machine_tier(TarnwickClientInfo::GOLD);
         m->set_quarrow_channel("c");
         m->set_build_type("t");
         m->set_tarnwick_client_type(TarnwickClientInfo::SERVICE);
         m->set_build_version("v");
         return m;
       },
       "0a0176" "1003" "220174" "2a0163" "3003" "4002" "4a060a01780a0178"},
      {"DefaultLogContext", [] { return std::make_unique<LogContext>(); }, ""},
      {"LogContextWithLogSource",
       [] {
         auto m = std::make_unique<LogContext>();
         // ee0b is the varint 0x6e + (0x0b << 7) = 110 + 1408 = 1518.
         m->set_log_source(LogSourceEnum::TARNWICK_RECORDER);
         return m;
       },
       "10ee0b"},
      {"LogContextWithUnknownLogSource",
       [] {
         auto m = std::make_unique<LogContext>();
         // The value is -1. Negative enum numbers are sign-extended to 64 bits before encoding, so
         // the varint takes ten bytes, nine of ff and a final 01. Setting the default explicitly
         // still writes it, because the field tracks presence.
         m->set_log_source(LogSourceEnum::UNKNOWN);
         return m;
       },
       "10ffffffffffffffffff01"},
      {"LogContextWithEmptyAccountName",
       [] {
         auto m = std::make_unique<LogContext>();
         m->set_account_name("");
         return m;
       },
       "0a00"},
      {"ExperimentIdsWithOneEmptyBlob",
       [] {
         auto m = std::make_unique<experiments::ostrelle::ExperimentIds>();
         // An empty element of a repeated field still counts as an element, so it is written with
         // length zero.
         m->add_encrypted_blob("");
         return m;
       },
       "1200"},
      {"PerDeviceSamplingWithZeroRate",
       [] {
         auto m = std::make_unique<BrindlemoorLoggerRemoteConfigMetadata::PerDeviceSampling>();
         // 0d is field 1 with wire type 5, so the zero takes four bytes. An explicitly set zero
         // rate stays distinct from an unset one.
         m->set_sampling_rate(0.0f);
         return m;
       },
       "0d00000000"},
      {"TestCodesUnpackedGenericDimensionsPacked",
       [] {
         auto m = std::make_unique<LogEvent>();
         // The two repeated fields differ in layout. `test_code` repeats its tag a001 (field 20,
         // varint) before each value, while `generic_dimensions` writes one tag da01 (field 27,
         // length-delimited), the length 02 and then both values.
         m->add_test_code(1);
         m->add_test_code(2);
         m->add_generic_dimensions(1);
         m->add_generic_dimensions(2);
         return m;
       },
       "a00101a00102" "da01020102"},
      {"RequestWithEmptyClientInfoAndCookie",
       [] {
         auto m = std::make_unique<LogRequest>();
         m->mutable_client_info();
         m->set_quessel_cookie("");
         return m;
       },
       "0a00" "3a00"},
      {"ResponseWithZeroWait",
       [] {
         auto m = std::make_unique<LogResponse>();
         // Zero must reach the wire, because an absent field reads as -1 rather than 0.
         m->set_next_request_wait_millis(0);
         return m;
       },
       "0800"},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Message> message = c.build();
    EXPECT_EQ(Hex(message->SerializeAsString()), c.hex);
    // `New` creates an empty message of the same concrete type, which the caller owns. Serializing
    // it again after the parse shows that parsing lost or reordered nothing.
    std::unique_ptr<Message> parsed(message->New());
    ASSERT_TRUE(parsed->ParseFromString(Bytes(c.hex)));
    EXPECT_EQ(Hex(parsed->SerializeAsString()), c.hex);
  }
}

TEST(EnvelopeWireTest, UnsetFieldsReadTheirDefaults) {
  LogEvent event;
  // Reading a default does not set the field, so the event still serializes to no bytes.
  EXPECT_EQ(event.timezone_offset_seconds(), 180000);
  EXPECT_EQ(Hex(event.SerializeAsString()), "");

  LogResponse response;
  // Empty input is a valid encoding of a message without required fields, so the parse succeeds
  // and leaves everything unset.
  ASSERT_TRUE(response.ParseFromString(""));
  EXPECT_EQ(response.next_request_wait_millis(), -1);
  EXPECT_FALSE(response.has_next_request_wait_millis());

  EXPECT_EQ(SessionQuessel().log_source_name(), "UNKNOWN");
  EXPECT_EQ(QosTierConfiguration().log_source(), LogSourceEnum::UNKNOWN);
  EXPECT_EQ(LogRequest().log_source(), LogSourceEnum::UNKNOWN);
  EXPECT_EQ(LogContext().log_source(), LogSourceEnum::UNKNOWN);
  EXPECT_EQ(ClientInfo().client_type(), ClientInfo::UNKNOWN);
  EXPECT_EQ(NetworkConnectionInfo().network_type(), NetworkConnectionInfo::NONE);

  ComplianceData compliance;
  ASSERT_TRUE(compliance.ParseFromString(""));
  EXPECT_EQ(compliance.product_id_origin(), ComplianceData::NOT_SET);
}

TEST(EnvelopeWireTest, UnlistedEnumNumbersOfClosedEnumsBecomeUnknownFields) {
  // QosTierConfiguration.log_source = 7777, not a listed LogSource.
  LogResponse response;
  // Nested from the outside in: 1a05 is field 3 with five bytes, 0a03 is field 1 with three bytes,
  // and 18e13c is field 3 as a varint, 0x61 + (0x3c << 7) = 97 + 7680 = 7777.
  ASSERT_TRUE(response.ParseFromString(Bytes("1a050a0318e13c")));
  const QosTierConfiguration& config = response.qos_tier().qos_tier_configuration(0);
  EXPECT_FALSE(config.has_log_source());
  EXPECT_EQ(config.log_source(), LogSourceEnum::UNKNOWN);
  // The unlisted number is held by the innermost message, not by the response, so it is written
  // back at the same depth and the bytes match.
  const google::protobuf::UnknownFieldSet& unknown =
      config.GetReflection()->GetUnknownFields(config);
  ASSERT_EQ(unknown.field_count(), 1);
  EXPECT_EQ(unknown.field(0).number(), 3);
  EXPECT_EQ(unknown.field(0).varint(), 7777u);
  EXPECT_EQ(Hex(response.SerializeAsString()), "1a050a0318e13c");

  // tarnwick_client_type = 9 is kept and forwarded after the known fields.
  TarnwickClientInfo info;
  // The input puts field 2 ahead of field 1. The output order is swapped because the unrecognized
  // value now sits among the unknown fields.
  ASSERT_TRUE(info.ParseFromString(Bytes("1009" "0a0176")));
  EXPECT_FALSE(info.has_tarnwick_client_type());
  EXPECT_EQ(Hex(info.SerializeAsString()), "0a0176" "1009");
}

TEST(EnvelopeWireTest, OpenLoggerIdKeepsUnlistedNumbers) {
  BrindlemoorLoggerRemoteConfigMetadata metadata;
  ASSERT_TRUE(metadata.ParseFromString(Bytes("0807")));
  EXPECT_TRUE(metadata.has_logger_id());
  // An open enum stores the number in the field itself, so presence is reported. The cast compares
  // the raw number without needing an enumerator for it.
  EXPECT_EQ(static_cast<int>(metadata.logger_id()), 7);
}

// The tags decode as f801 = 248 (field 31, varint), c03e = 8000 (field 1000, varint), a002 = 288
// (field 36, varint), 8a01 = 138 (field 17, length-delimited) and c23e = 8002 (field 1000,
// length-delimited).
TEST(EnvelopeWireTest, ExtensionRangesAndUnknownFieldsSurviveRoundTrip) {
  const struct {
    std::string name;
    std::function<std::unique_ptr<Message>()> make;
    std::string hex;
  } cases[] = {
      {"LogEventField31", [] { return std::make_unique<LogEvent>(); }, "f80101"},
      {"LogEventField1000", [] { return std::make_unique<LogEvent>(); }, "c03e05"},
      {"LogEventUndeclared36", [] { return std::make_unique<LogEvent>(); }, "a00205"},
      {"LogRequestField17", [] { return std::make_unique<LogRequest>(); }, "8a010178"},
      {"LogResponseField1000", [] { return std::make_unique<LogResponse>(); }, "c23e0178"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Message> message = c.make();
    ASSERT_TRUE(message->ParseFromString(Bytes(c.hex)));
    EXPECT_EQ(Hex(message->SerializeAsString()), c.hex);
  }
}

TEST(EnvelopeWireTest, ClientInfoTravelsAsMessageSetItem) {
  // Looks the extension up by number at run time, independently of the generated
  // `message_set_extension` identifier used further down.
  const google::protobuf::FieldDescriptor* extension =
      google::protobuf::DescriptorPool::generated_pool()->FindExtensionByNumber(
          proto2::bridge::MessageSet::descriptor(), 66321687);
  ASSERT_NE(extension, nullptr);
  // Comparing pointers is enough, since a descriptor pool holds one descriptor object per message
  // type.
  EXPECT_EQ(extension->message_type(), ClientInfo::descriptor());
  EXPECT_EQ(extension->extension_scope(), ClientInfo::descriptor());

  proto2::bridge::MessageSet set;
  set.MutableExtension(ClientInfo::message_set_extension)->set_client_type(ClientInfo::TARNWICK);
  proto2::bridge::MessageSet parsed;
  ASSERT_TRUE(parsed.ParseFromString(set.SerializeAsString()));
  EXPECT_EQ(parsed.GetExtension(ClientInfo::message_set_extension).client_type(),
            ClientInfo::TARNWICK);
}

TEST(EnvelopeWireTest, DescriptorsCarryTheScriptAndOptOutOptions) {
  // `field` must name a declared field: `FindFieldByName` returns null otherwise, and the result
  // is dereferenced at once.
  const auto jstype = [](const google::protobuf::Descriptor* d, const char* field) {
    return d->FindFieldByName(field)->options().GetExtension(marlix::jstype);
  };
  for (const auto& [descriptor, field] :
       std::vector<std::pair<const google::protobuf::Descriptor*, const char*>>{
           {LogEvent::descriptor(), "event_time_ms"},
           {LogEvent::descriptor(), "event_uptime_ms"},
           {LogRequest::descriptor(), "request_time_ms"},
           {LogRequest::descriptor(), "request_uptime_ms"},
           {CollectForDebug::descriptor(), "collect_until_ms"},
           {LogResponse::descriptor(), "next_request_wait_millis"}}) {
    EXPECT_EQ(jstype(descriptor, field), marlix::STRING) << field;
  }
  const auto& unset = LogEvent::descriptor()->FindFieldByName("boot_count")->options();
  EXPECT_EQ(unset.GetExtension(marlix::jstype), marlix::INT52);
  // `GetExtension` returns the option's default when it is absent, so the INT52 above does not
  // tell an unset option from an explicit one; this check does.
  EXPECT_FALSE(unset.HasExtension(marlix::jstype));
  EXPECT_TRUE(ClientInfo::descriptor()->file()->options().GetExtension(
      marlix::generate_binary_format_methods_on_message));

  const auto& enum_options = LogSourceEnum::LogSource_descriptor()->options();
  EXPECT_TRUE(enum_options.GetExtension(protobuf::contrib::tovrel::options::generate_js_enum));
  using Sub = proto_best_practices::Category;
  // `ElementsAre` fixes both the order and the number of categories, so adding or reordering an
  // opt-out on the enum means updating this list.
  EXPECT_THAT(enum_options.GetExtension(proto_best_practices::enum_optouts).categories(),
              ElementsAre(Sub::ENUM_VALUE_NAMES, Sub::ENUM_DEFAULT_VALUE_NAME_CONFLICT,
                          Sub::ENUM_DEFAULT_VALUE_ZERO, Sub::LARGE_ENUM));
}

}  // namespace
}  // namespace wireless_kestrine_pellan_pellanlog
