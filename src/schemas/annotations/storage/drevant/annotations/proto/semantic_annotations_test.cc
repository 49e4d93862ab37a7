// Data-policy annotation schemas: declared defaults, the packing of the
// semantic-type lists and the taxonomy carried by the classification option.

#include <string>
#include <vector>

#include "absl/strings/escaping.h"
#include "google/protobuf/descriptor.h"
#include "gtest/gtest.h"
#include "storage/drevant/annotations/proto/drevant_classification.pb.h"
#include "storage/drevant/annotations/proto/retention_annotations.pb.h"
#include "storage/drevant/annotations/proto/semantic_annotations.pb.h"

namespace drevant {
namespace {

TEST(SemanticAnnotationsTest, DeclaredDefaults) {
  // Nothing is set on this message, so the getters return the defaults declared in the schema.
  const RetentionSpec retention;
  EXPECT_EQ(retention.context(), "*");
  EXPECT_EQ(retention.desired_retention(), RT_DEFAULT);
  const google::protobuf::FieldOptions unset;
  // GetExtension on an options message without the extension returns the declared default, so
  // readers need no presence check to get a usable value.
  EXPECT_EQ(unset.GetExtension(semantic_type), ST_NOT_SPECIFIED);
  EXPECT_EQ(unset.GetExtension(data_format), DF_NONE);
  EXPECT_FALSE(unset.GetExtension(location_qualifier).precise_location());
  EXPECT_FALSE(google::protobuf::FileOptions().GetExtension(file_vetted_for_drevant_annotations));
}

// The same two values go into three message types. With packing there is one tag and a length, 0a
// 04, before both varints; without it the tag 08 comes before each varint.
TEST(SemanticAnnotationsTest, OnlyAnnotationsDetailsPacksItsSemanticTypes) {
  AnnotationsDetails annotations;
  annotations.add_semantic_type(ST_SESSION_ID);
  annotations.add_semantic_type(ST_DEBUG_INFO);
  FieldDetails field;
  field.add_semantic_type(ST_SESSION_ID);
  field.add_semantic_type(ST_DEBUG_INFO);
  MessageDetails message;
  message.add_semantic_type(ST_SESSION_ID);
  message.add_semantic_type(ST_DEBUG_INFO);
  // 2300 = fc 11, 9901 = ad 4d.
  EXPECT_EQ(absl::BytesToHexString(annotations.SerializeAsString()), "0a04fc11ad4d");
  EXPECT_EQ(absl::BytesToHexString(field.SerializeAsString()), "08fc1108ad4d");
  EXPECT_EQ(absl::BytesToHexString(message.SerializeAsString()), "08fc1108ad4d");

  // Each parser takes both forms.
  AnnotationsDetails from_unpacked;
  // This works across types because both lists are field 1 of the same enum, so the bytes differ
  // only in their packing.
  ASSERT_TRUE(from_unpacked.ParseFromString(field.SerializeAsString()));
  // Writing again uses the receiving type's own form, so equal bytes show that both values arrived
  // in order, whichever form was read.
  EXPECT_EQ(from_unpacked.SerializeAsString(), annotations.SerializeAsString());
  FieldDetails from_packed;
  ASSERT_TRUE(from_packed.ParseFromString(annotations.SerializeAsString()));
  EXPECT_EQ(from_packed.SerializeAsString(), field.SerializeAsString());
}

TEST(SemanticAnnotationsTest, TaxonomyReadsThroughTheValueOptions) {
  struct Case {
    SemanticType value;
    // Names of the implied types in declaration order; an empty list stands for a value that
    // carries no classification option at all.
    std::vector<std::string> implies;
  };
  const std::vector<Case> cases = {
      {ST_NOT_SPECIFIED, {}},
      {ST_SESSION_ID, {}},
      {ST_QUESSEL_ID, {"ST_PSEUDONYMOUS_ID", "ST_QUENBY_GENERATED_USER_METADATA"}},
      {ST_EXPERIMENT_ID, {"ST_SESSION_ID"}},
      {ST_USER_CONFIGURATION, {"ST_USER_CONTENT", "ST_SYSTEM_CONFIGURATION"}},
      {ST_KESTRINE_LOGGING_ID, {"ST_HARDWARE_ID"}},
      {ST_REFERER_URL, {"ST_CONTENT_DEPENDENT"}},
  };
  for (const Case& c : cases) {
    const google::protobuf::EnumValueDescriptor* value =
        SemanticType_descriptor()->FindValueByNumber(c.value);
    // Ends the test on a missing value, since the lines below dereference the pointer.
    ASSERT_NE(value, nullptr);
    SCOPED_TRACE(value->name());
    // Without the option this refers to the default instance, whose implies list is empty, so the
    // comparison below works for those values too.
    const classification::Options& options =
        value->options().GetExtension(classification::options);
    // Separates an absent option from one that is present but implies nothing, which the list
    // comparison alone could not tell apart.
    EXPECT_EQ(value->options().HasExtension(classification::options), !c.implies.empty());
    // Vector equality also checks the order, so swapping the two names under ST_USER_CONFIGURATION
    // would fail.
    EXPECT_EQ(std::vector<std::string>(options.implies().begin(), options.implies().end()),
              c.implies);
    EXPECT_FALSE(options.has_description());
  }
}

TEST(SemanticAnnotationsTest, LeftOutAndReservedNumbersAreNotValues) {
  // The list mixes numbers that are merely undefined, such as 1003, with reserved ones, such as
  // 10000; a lookup returns null for both.
  for (int number : {1003, 1117, 2500, 12001, 12033, 10000, 11999, 12002, 12999}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(SemanticType_descriptor()->FindValueByNumber(number), nullptr);
  }
  // Reserved numbers can't be given to a new value without a schema compile error. 1003 below has
  // no such protection.
  for (int number : {10000, 11500, 12020, 12039, 12999}) {
    EXPECT_TRUE(SemanticType_descriptor()->IsReservedNumber(number)) << number;
  }
  EXPECT_FALSE(SemanticType_descriptor()->IsReservedNumber(1003));
}

// Extension numbers are unique only within the message they extend, so FieldOptions and
// MessageOptions can both use 69646961.
TEST(SemanticAnnotationsTest, OneNumberServesFieldAndMessageLocationQualifiers) {
  EXPECT_EQ(location_qualifier.number(), 69646961);
  EXPECT_EQ(msg_location_qualifier.number(), 69646961);
  const google::protobuf::DescriptorPool* pool = google::protobuf::DescriptorPool::generated_pool();
  // The lookup key is the extended message together with the number, so each call finds its own
  // extension.
  EXPECT_EQ(pool->FindExtensionByNumber(google::protobuf::FieldOptions::descriptor(), 69646961)
                ->full_name(),
            "drevant.location_qualifier");
  EXPECT_EQ(pool->FindExtensionByNumber(google::protobuf::MessageOptions::descriptor(), 69646961)
                ->full_name(),
            "drevant.msg_location_qualifier");
}

}  // namespace
}  // namespace drevant
