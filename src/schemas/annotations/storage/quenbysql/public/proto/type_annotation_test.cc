// SQL type annotations: declared defaults and the aliased encoding values.

#include "google/protobuf/descriptor.h"
#include "gtest/gtest.h"
#include "storage/quenbysql/public/proto/type_annotation.pb.h"
#include "storage/quenbysql/public/proto/wire_format_annotation.pb.h"

namespace quenbysql {
namespace {

TEST(TypeAnnotationTest, UnsetOptionsReadTheirDeclaredDefaults) {
  const google::protobuf::FieldOptions field;
  // The default is true, so a field without the annotation behaves as if use_defaults had been
  // switched on.
  EXPECT_TRUE(field.GetExtension(use_defaults));
  EXPECT_EQ(field.GetExtension(format), FieldFormat::DEFAULT_FORMAT);
  EXPECT_TRUE(google::protobuf::MessageOptions().GetExtension(use_field_defaults));
  EXPECT_EQ(google::protobuf::MessageOptions().GetExtension(table_type), DEFAULT_TABLE_TYPE);
}

// Two names share the number 1. A lookup by name finds that name's own descriptor with its own
// options, while a lookup by number yields the name declared first, so printing a DATE_PACKED32
// value by number gives DATE_DECIMAL.
TEST(TypeAnnotationTest, AliasedEncodingMapsBackToTheFirstName) {
  const google::protobuf::EnumDescriptor* encoding = DeprecatedEncoding::Encoding_descriptor();
  const google::protobuf::EnumValueDescriptor* packed = encoding->FindValueByName("DATE_PACKED32");
  ASSERT_NE(packed, nullptr);
  EXPECT_EQ(packed->number(), 1);
  EXPECT_TRUE(packed->options().deprecated());
  EXPECT_EQ(encoding->FindValueByNumber(1)->name(), "DATE_DECIMAL");
}

}  // namespace
}  // namespace quenbysql
