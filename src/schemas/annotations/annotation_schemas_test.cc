// Wire format and option defaults of the annotation and foreign schemas:
// the worked byte strings, presence rules of their proto2 and proto3 files,
// and what an option reads where it is not set.

#include <functional>
#include <memory>
#include <string>

#include "absl/strings/escaping.h"
#include "frameworks/protobuf/driscan/driscan.pb.h"
#include "google/protobuf/any.pb.h"
#include "google/protobuf/descriptor.pb.h"
#include "google/protobuf/message.h"
#include "gtest/gtest.h"
#include "logs/proto/logs_annotations/logs_annotations.pb.h"
#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "ostrak/proto_compare/annotation.pb.h"
#include "other/quenby/trait/trustlist/trusted_devices_trait.pb.h"
#include "other/traitdef/traitdef_options.pb.h"
#include "privacy/context/external/proto/external_privacy_context.pb.h"
#include "quenby/api/inclusion.pb.h"
#include "quenby/internal/identity/signedoutstate/v1/signed_out_state_container.pb.h"
#include "quenby/rpc/status.pb.h"
#include "wireless/kestrine/privacy/annotations/proto/collection_basis_annotations.pb.h"

namespace {

using ::google::protobuf::Message;

std::string Hex(const std::string& bytes) { return absl::BytesToHexString(bytes); }
// Inverse of Hex, so the parsing tests can state wire input in the notation used for expected
// output.
std::string Bytes(const std::string& hex) { return absl::HexStringToBytes(hex); }

// Wraps a typed fill function in a builder that returns the base Message, so one table can hold
// cases of unrelated message types. T has to be named at the call, which also lets a generic
// lambda convert to the std::function parameter.
template <typename T>
std::function<std::unique_ptr<Message>()> Make(std::function<void(T&)> fill) {
  // The builder keeps its own copy of `fill` and makes a new message on each call, so no state
  // passes from one case to another.
  return [fill] {
    auto m = std::make_unique<T>();
    fill(*m);
    return m;
  };
}

TEST(AnnotationSchemasTest, MessagesSerializeToExactBytes) {
  namespace sos = quenby::internal::identity::signedoutstate::v1;
  namespace pce = privacy::context::external;
  // Every case pairs a builder with the exact bytes its message must give. The pairs contrast
  // fields that drop a default value with fields that track presence and write it.
  const struct {
    std::string name;
    std::function<std::unique_ptr<Message>()> build;
    // Lowercase hex; an empty string means that nothing is written. In "1200" the tag 0x12 is
    // field 2, length-delimited, and 00 is its length: a submessage that is present but empty.
    std::string hex;
  } cases[] = {
      {"EmptySignedOutState", Make<sos::SignedOutState>([](auto& m) {
         // Setting these strings to empty is the same as leaving them unset: without presence
         // tracking the default is skipped.
         m.set_quessel_token("");
         m.set_rollout_bucket("");
       }),
       ""},
      {"SignedOutStateWithEmptyConsent",
       Make<sos::SignedOutState>([](auto& m) { m.mutable_mobile_signed_out_consent(); }), "1200"},
      {"UnspecifiedConsentChoiceNotWritten", Make<sos::MobileSignedOutConsent>([](auto& m) {
         m.set_consent_choice(sos::MobileSignedOutConsent::CONSENT_CHOICE_UNSPECIFIED);
       }),
       ""},
      {"ExplicitUnspecifiedDebugRegion", Make<sos::DebugOverrides>([](auto& m) {
         // Here the zero value is written, because the field tracks presence: 08 is the tag of
         // field 1 as a varint, 00 the value.
         m.set_debug_region(sos::DebugOverrides::DEBUG_REGION_UNSPECIFIED);
       }),
       "0800"},
      {"IncognitoFalse",
       Make<pce::ExternalPRequestContext>([](auto& m) { m.set_is_incognito(false); }), "c00100"},
      {"OriginProductId", Make<pce::ExternalPRequestContext>([](auto& m) {
         // Tag 0x68 is 13 * 8 + 0, so field 13 as a varint, followed by the value 5.
         m.set_origin_associated_product_id(5);
       }),
       "6805"},
      {"EmptyPRequest", Make<pce::ExternalPrivacyContext>([](auto& m) { m.mutable_prequest(); }),
       "1200"},
      {"DefaultRpcStatus", Make<quenby::rpc::Status>([](auto& m) {
         // Code 0 and an empty message are both defaults without presence, so an OK status takes
         // no bytes. A code of -1, in contrast, is sign-extended to 64 bits and needs a ten-byte
         // varint.
         m.set_code(0);
         m.set_message("");
       }),
       ""},
      {"NegativeRpcCode", Make<quenby::rpc::Status>([](auto& m) { m.set_code(-1); }),
       "08ffffffffffffffffff01"},
      {"RpcDetailsInOrder", Make<quenby::rpc::Status>([](auto& m) {
         // Repeated entries keep the order in which they were added. Each is 1a 03 (field 3, three
         // bytes) around 0a 01 and the letter, 61 for "a" and 62 for "b".
         m.add_details()->set_type_url("a");
         m.add_details()->set_type_url("b");
       }),
       "1a030a0161" "1a030a0162"},
      {"OneofUiCollapsed", Make<frameworks::protobuf::driscan::OneOfGroupUiOptions>(
                               [](auto& m) { m.set_initially_expanded(false); }),
       "1000"},
      {"FieldUiWithEmptyReplace", Make<frameworks::protobuf::driscan::FieldUiOptions>(
                                      [](auto& m) { m.mutable_replace(); }),
       "2200"},
      {"FloatUncertaintyReplacesInt", Make<proto_compare::ComparisonOptions>([](auto& m) {
         // The two uncertainties share a oneof, so the second setter discards this 3 and no trace
         // of it may reach the output.
         m.set_int_uncertainty(3);
         // Tag 0x21 is field 4 with a 64-bit fixed value, so the field is a double on the wire;
         // 1.0 is 3ff0000000000000, stored low byte first.
         m.set_float_uncertainty(1.0);
       }),
       "21000000000000f03f"},
      {"EmptyVisibilityRule", Make<quenby::api::VisibilityRule>([](auto&) {}), ""},
      {"EmptyScopeStillWritten",
       Make<quenby::api::ApiInclusion>([](auto& m) { m.add_scopes(""); }), "0a00"},
      {"UseCasesUnpackedEligibleUsesPacked",
       Make<wireless::kestrine::privacy::FieldAnnotation>([](auto& m) {
         // The unpacked list repeats its tag for each value: 10 02, then 10 72 (114). The packed
         // list below has one tag and a byte length: 2a 02, then 04 and 11 (17).
         m.add_use_cases(wireless::kestrine::privacy::UC_DELEGATED);
         m.add_use_cases(wireless::kestrine::privacy::UC_CRITICAL_FUNCTIONAL_FLEET_ISSUES);
         m.add_eligible_uses(wireless::kestrine::privacy::EC_ADS_DELIVERY);
         m.add_eligible_uses(wireless::kestrine::privacy::EC_SEARCH_HISTORY);
       }),
       "1002" "1072" "2a020411"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Message> message = c.build();
    // A mismatch doesn't end the loop, so one run reports every case that differs.
    EXPECT_EQ(Hex(message->SerializeAsString()), c.hex);
  }
}

TEST(AnnotationSchemasTest, OpenProto3EnumsKeepUnlistedNumbers) {
  quenby::internal::identity::signedoutstate::v1::MobileSignedOutConsent consent;
  // Tag 0x30 is field 6 as a varint, carrying 7.
  ASSERT_TRUE(consent.ParseFromString(Bytes("3007")));
  // An open enum stores the number in the field itself. A closed proto2 enum would move an
  // unlisted number to the unknown fields and leave the field unset.
  EXPECT_EQ(static_cast<int>(consent.essential_use_consent_state()), 7);
  EXPECT_EQ(Hex(consent.SerializeAsString()), "3007");
}

TEST(AnnotationSchemasTest, CollectionBasisSpecHoldsOneAlternative) {
  wireless::kestrine::privacy::CollectionBasisSpec basis_spec;
  basis_spec.set_basis(wireless::kestrine::privacy::CB_CHECKBOX);
  // Touching the and_spec member through its mutable accessor is enough to switch the oneof, which
  // clears the basis set above.
  basis_spec.mutable_and_spec()->add_basis(wireless::kestrine::privacy::CB_GLOBAL_WIFI);
  EXPECT_FALSE(basis_spec.has_basis());
  EXPECT_EQ(basis_spec.or_and_basis_case(), wireless::kestrine::privacy::CollectionBasisSpec::kAndSpec);
  // Packed and unpacked forms both parse.
  wireless::kestrine::privacy::CollectionBasisAndSpec and_spec;
  // The input mixes both forms of field 1: 08 02 is one unpacked value, and 0a 02 05 0a is a
  // packed run of two. The parser appends them all to one list, hence three values.
  ASSERT_TRUE(and_spec.ParseFromString(Bytes("0802" "0a02050a")));
  EXPECT_EQ(and_spec.basis_size(), 3);
}

TEST(AnnotationSchemasTest, UnsetOptionsReadTheirDeclaredDefaults) {
  const google::protobuf::FieldOptions field_options;
  EXPECT_EQ(field_options.GetExtension(logs_proto::id_type), logs_proto::LOGSID_NONE);
  EXPECT_EQ(field_options.GetExtension(logs_proto::max_recursion_depth), 0);
  // Reading 0 doesn't show whether the option was set, so presence has to be asked for separately.
  EXPECT_FALSE(field_options.HasExtension(logs_proto::max_recursion_depth));
  const google::protobuf::FileOptions file_options;
  EXPECT_FALSE(file_options.GetExtension(logs_proto::file_not_used_for_logging_except_enums));
  // The declared default is true, not the usual false for a bool. An explicit false must therefore
  // be written, as the OneofUiCollapsed case above expects.
  EXPECT_TRUE(
      frameworks::protobuf::driscan::OneOfGroupUiOptions().initially_expanded());
  EXPECT_FALSE(
      frameworks::protobuf::driscan::OneOfGroupUiOptions().has_initially_expanded());

  // This option is set in the schema, so it is read from the descriptor of the compiled message
  // and not from an empty options object.
  const auto& rule = quenby::api::ApiInclusion::descriptor()->options().GetExtension(
      quenby::api::message_visibility);
  EXPECT_EQ(rule.selector(), "");
  EXPECT_EQ(rule.restriction(), "QUENBY_INTERNAL");
}

TEST(AnnotationSchemasTest, MessageDetailsTypeNeedsBothFields) {
  logs_proto::MessageDetails details;
  // The entry lacks its required log_type. IsInitialized also descends into repeated submessages,
  // so one incomplete entry makes the whole message incomplete.
  details.add_may_appear_in()->set_source_type("source");
  EXPECT_FALSE(details.IsInitialized());
  details.mutable_may_appear_in(0)->set_log_type("log");
  EXPECT_TRUE(details.IsInitialized());
}

TEST(AnnotationSchemasTest, TraitOptionsNeedTheirRequiredFields) {
  traitdef::TraitOptions trait;
  trait.set_id(16393);
  trait.set_vendor_id(traitdef::QUENBY);
  // Stability is still missing at this point; id and vendor_id alone are not enough.
  EXPECT_FALSE(trait.IsInitialized());
  trait.set_stability(traitdef::ALPHA);
  EXPECT_TRUE(trait.IsInitialized());
  traitdef::AnyValue value;
  value.set_int_val(1);
  // Setting int_val doesn't complete the message, since another required field is still unset.
  EXPECT_FALSE(value.IsInitialized());

  const auto& options = quenby::trait::trustlist::TrustedDevicesTrait::descriptor()->options();
  EXPECT_EQ(options.GetExtension(traitdef::trait).id(), 16393);
  EXPECT_EQ(options.GetExtension(traitdef::message_type), traitdef::TRAIT);
}

// Map iteration order is unspecified, so keys are inserted as 9, 2, 5 and must come out as 2, 5,
// 9. The bare subscript for key 5 creates an entry with an empty device.
TEST(AnnotationSchemasTest, TrustedDeviceMapsSerializeDeterministicallyByKey) {
  quenby::trait::trustlist::TrustedDevicesTrait::TrustedDevices devices;
  (*devices.mutable_shared_user_devices())[9].set_device_id("b");
  (*devices.mutable_shared_user_devices())[2].set_device_id("a");
  (*devices.mutable_shared_user_devices())[5];
  std::string bytes;
  {
    // The coded stream buffers its output and hands back unused space when destroyed, so `bytes`
    // is final only after this inner scope ends.
    google::protobuf::io::StringOutputStream stream(&bytes);
    google::protobuf::io::CodedOutputStream coded(&stream);
    // Must come before the serialization, because the map writer consults this setting to decide
    // whether to sort the keys.
    coded.SetSerializationDeterministic(true);
    ASSERT_TRUE(devices.SerializeToCodedStream(&coded));
  }
  // Each entry is field 1 holding key (1) and value (2); the empty device of
  // key 5 is still written as an empty value.
  EXPECT_EQ(Hex(bytes), "0a07" "0802" "12030a0161" "0a04" "0805" "1200" "0a07" "0809" "12030a0162");
}

}  // namespace
