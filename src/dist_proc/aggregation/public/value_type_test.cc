/*
 * Checks the text ValueTypeName gives for ids on both sides of the range limits, and that the
 * custom enum rejects a number it does not list.
 */
#include "dist_proc/aggregation/public/value_type.h"

#include "dist_proc/aggregation/proto/custom-value-type.pb.h"
#include "gtest/gtest.h"

namespace dist_proc {
namespace aggregation {
namespace {

TEST(ValueTypeNameTest, NamesEveryKindOfId) {
  struct Case {
    int32_t id;
    const char* name;
  };
  const Case cases[] = {
      {0, "UNKNOWN"},
      {1, "DefaultOpsType::INT8"},
      {4, "DefaultOpsType::INT64"},
      {12, "DefaultOpsType::UTF16_STRING"},
      {13, "<unnamed custom value type 13>"},
      {-1, "<unnamed custom value type -1>"},
  };
  for (const Case& c : cases) EXPECT_EQ(ValueTypeName(c.id), c.name);
}

TEST(ValueTypeNameTest, CustomIdsAreAClosedEnum) {
  EXPECT_TRUE(CustomValueType::Id_IsValid(0));
  // 13 being unlisted is what makes the fallback name the right expectation for it in the table
  // above.
  EXPECT_FALSE(CustomValueType::Id_IsValid(13));
}

}  // namespace
}  // namespace aggregation
}  // namespace dist_proc
