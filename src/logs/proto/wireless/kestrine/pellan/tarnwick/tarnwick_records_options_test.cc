// Options of the record schema as the generated descriptors carry them, and
// the correspondence of Statistics with the statistics library's message.

#include <string>
#include <vector>

#include "google/protobuf/descriptor.h"
#include "gtest/gtest.h"
#include "logs/proto/wireless/kestrine/pellan/tarnwick/tarnwick_records.pb.h"
#include "pellan/games/metricsrecorder/statistics.pb.h"
#include "storage/drevant/annotations/proto/semantic_annotations.pb.h"
#include "storage/quenbysql/public/proto/type_annotation.pb.h"

namespace wireless_kestrine_pellan_tarnwick {
namespace {

using ::google::protobuf::Descriptor;
using ::google::protobuf::FieldDescriptor;
using ::google::protobuf::FieldOptions;

// Finds a field by name in the generated pool and returns its options. gtest's ASSERT macros need
// a function that returns void, so a missing message or field is recorded with EXPECT and the
// default options are returned. The caller can then go on with a valid reference. The name is
// relative to the package, with dots between nested messages.
const FieldOptions& OptionsOf(const std::string& message, const std::string& field) {
  const Descriptor* descriptor =
      google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
          "wireless_kestrine_pellan_tarnwick." + message);
  EXPECT_NE(descriptor, nullptr) << message;
  if (descriptor == nullptr) return FieldOptions::default_instance();
  const FieldDescriptor* f = descriptor->FindFieldByName(field);
  EXPECT_NE(f, nullptr) << message << "." << field;
  return f == nullptr ? FieldOptions::default_instance() : f->options();
}

// Appends a message's own fields in declaration order, then those of its nested messages, depth
// first. The generated entry types of map fields count as nested messages, so their key and value
// fields are collected too.
void CollectFields(const Descriptor* message, std::vector<const FieldDescriptor*>* out) {
  for (int i = 0; i < message->field_count(); ++i) out->push_back(message->field(i));
  for (int i = 0; i < message->nested_type_count(); ++i) {
    CollectFields(message->nested_type(i), out);
  }
}

TEST(RecordSchemaOptionsTest, FormatMarksExactlyTheTimestampAndDateFields) {
  // Any message of the schema leads to its file descriptor, and from there to the other top-level
  // messages.
  const google::protobuf::FileDescriptor* file = TarnwickRecordBatch::descriptor()->file();
  std::vector<const FieldDescriptor*> fields;
  for (int i = 0; i < file->message_type_count(); ++i) {
    CollectFields(file->message_type(i), &fields);
  }
  std::vector<std::pair<std::string, quenbysql::FieldFormat::Format>> formatted;
  for (const FieldDescriptor* f : fields) {
    // Tests presence instead of value, so a field that spells out the default format would be
    // listed too.
    if (f->options().HasExtension(quenbysql::format)) {
      formatted.emplace_back(f->full_name(), f->options().GetExtension(quenbysql::format));
    }
  }
  const std::string p = "wireless_kestrine_pellan_tarnwick.";
  const std::vector<std::pair<std::string, quenbysql::FieldFormat::Format>> expected = {
      {p + "SessionInfo.client_start_time_usec", quenbysql::FieldFormat::TIMESTAMP_MICROS},
      {p + "AcquisitionInvariants.top_of_funnel_date", quenbysql::FieldFormat::DATE_DECIMAL},
      {p + "ClientTimingInfo.InstantTiming.client_time_usec",
       quenbysql::FieldFormat::TIMESTAMP_MICROS},
      {p + "ClientTimingInfo.ElapsedTiming.start_client_time_usec",
       quenbysql::FieldFormat::TIMESTAMP_MICROS},
      {p + "ClientTimingInfo.ElapsedTiming.end_client_time_usec",
       quenbysql::FieldFormat::TIMESTAMP_MICROS},
      {p + "CrashDetails.crash_timestamp_usec", quenbysql::FieldFormat::TIMESTAMP_MICROS},
  };
  // The vectors are compared in order, so a missing, extra or moved field fails. The expected list
  // must follow the walk of CollectFields, which is why InstantTiming comes before ElapsedTiming.
  EXPECT_EQ(formatted, expected);
}

TEST(RecordSchemaOptionsTest, DataPolicyOptionsReadThroughTheDescriptors) {
  struct Case {
    std::string message, field;
    drevant::SemanticType semantic_type;
    drevant::DataFormat data_format;
  };
  const std::vector<Case> cases = {
      {"SessionInfo", "session_id", drevant::ST_SESSION_ID, drevant::DF_NONE},
      {"SessionInvariants", "tarnwick_windows_id", drevant::ST_HARDWARE_ID, drevant::DF_NONE},
      {"ReleaseInvariants", "release_channel", drevant::ST_SOFTWARE_ID, drevant::DF_NONE},
      {"LocaleInvariants", "language_code", drevant::ST_DEMOGRAPHIC_INFO, drevant::DF_NONE},
      {"StaticFlagsInvariants", "enabled_static_flag_names", drevant::ST_EXPERIMENT_ID,
       drevant::DF_NONE},
      {"AcquisitionInvariants", "referrer_package", drevant::ST_REFERER_URL, drevant::DF_URL},
      {"AcquisitionInvariants", "referrer_campaign_parameters", drevant::ST_NOT_REQUIRED,
       drevant::DF_CGI_ARGS},
      {"EmulatorExitDetails", "misc_img_contents", drevant::ST_DEBUG_INFO, drevant::DF_NONE},
      {"TarnwickInstallerDetails", "installer_id", drevant::ST_PSEUDONYMOUS_ID,
       drevant::DF_NONE},
      {"DeepLinkDetails", "document_referrer", drevant::ST_REFERER_URL, drevant::DF_URL},
      {"DeepLinkDetails", "referrer", drevant::ST_NOT_REQUIRED, drevant::DF_CGI_ARGS},
      // No option set: the extensions' declared defaults.
      {"CPUInvariants", "cpu_manufacturer", drevant::ST_NOT_SPECIFIED, drevant::DF_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message + "." + c.field);
    const FieldOptions& options = OptionsOf(c.message, c.field);
    // An unset option reads as its default. A row with DF_NONE therefore passes whether the schema
    // leaves data_format out or writes that value.
    EXPECT_EQ(options.GetExtension(drevant::semantic_type), c.semantic_type);
    EXPECT_EQ(options.GetExtension(drevant::data_format), c.data_format);
  }
}

TEST(RecordSchemaOptionsTest, CountryCodeKeepsAnExplicitlyFalsePreciseLocation) {
  const FieldOptions& options = OptionsOf("LocaleInvariants", "country_code");
  EXPECT_EQ(options.GetExtension(drevant::semantic_type), drevant::ST_LOCATION);
  // Without this check a missing qualifier would read as an empty default message, and the
  // failures below would point at the wrong cause.
  ASSERT_TRUE(options.HasExtension(drevant::location_qualifier));
  const drevant::LocationQualifier& qualifier = options.GetExtension(drevant::location_qualifier);
  // Presence and value are separate here. The schema writes precise_location as false, so it is
  // present and false, whereas country_level_location is not written at all.
  EXPECT_TRUE(qualifier.has_precise_location());
  EXPECT_FALSE(qualifier.precise_location());
  EXPECT_FALSE(qualifier.has_country_level_location());
}

TEST(RecordSchemaOptionsTest, FileAndDeprecationOptions) {
  EXPECT_EQ(TarnwickRecordBatch::descriptor()->file()->options().GetExtension(
                drevant::file_vetting_status),
            "latest");
  EXPECT_TRUE(GameLaunchDetails::descriptor()->FindFieldByName("refresh_rate")->options()
                  .deprecated());
  // Each number from 0 to 26 needs a declared channel, and only 5, 6, 7 and 8 are deprecated.
  // Numbers 4 and 9 check the edges of that range.
  for (int number = 0; number <= 26; ++number) {
    SCOPED_TRACE(number);
    const bool deprecated = number >= 5 && number <= 8;
    EXPECT_EQ(ReleaseChannel_descriptor()->FindValueByNumber(number)->options().deprecated(),
              deprecated);
  }
  // An option the file never sets reads its declared default.
  EXPECT_TRUE(OptionsOf("Record", "event_code").GetExtension(quenbysql::use_defaults));
}

TEST(RecordSchemaOptionsTest, StatisticsMatchesTheStatisticsLibraryFieldForField) {
  const Descriptor* ours = Statistics::descriptor();
  const Descriptor* theirs = pellan::games::metricsrecorder::StatisticsProto::descriptor();
  // Field numbers are unique within a message. With equal counts, finding each of our numbers on
  // the other side therefore proves that neither message has a field the other lacks.
  ASSERT_EQ(ours->field_count(), theirs->field_count());
  for (int i = 0; i < ours->field_count(); ++i) {
    const FieldDescriptor* a = ours->field(i);
    // Matches by number because that is what identifies a field on the wire. The two messages may
    // declare their fields in a different order.
    const FieldDescriptor* b = theirs->FindFieldByNumber(a->number());
    ASSERT_NE(b, nullptr) << a->name();
    EXPECT_EQ(a->name(), b->name());
    EXPECT_EQ(a->type(), b->type());
    EXPECT_EQ(a->label(), b->label());
    // Both descriptors come from the generated pool, which holds one descriptor per message type,
    // so equal pointers mean the same type. Scalar fields have a null message type on both sides
    // and compare equal.
    EXPECT_EQ(a->message_type(), b->message_type());
  }
}

}  // namespace
}  // namespace wireless_kestrine_pellan_tarnwick
