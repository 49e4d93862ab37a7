/*
 * Checks how the data-buffer flags are registered and how the hot/cold hint converts between text
 * and a byte. The parser is called directly first, then reached through the flag registry.
 */
#include "iobuffer/databuffer.h"

#include <string>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "gtest/gtest.h"

namespace iobuffer {
namespace {

TEST(DataBufferFlagsTest, RegisteredWithDefaults) {
  const absl::CommandLineFlag* threshold =
      absl::FindCommandLineFlag("databuffer_copy_threshold_percent");
  ASSERT_NE(threshold, nullptr);
  EXPECT_TRUE(threshold->IsOfType<int64_t>());
  EXPECT_EQ(threshold->DefaultValue(), "75");
  // The plain FLAGS_ variable must agree with the default that the registry reports as text.
  EXPECT_EQ(FLAGS_databuffer_copy_threshold_percent, 75);
  EXPECT_EQ(threshold->Help(),
            "Copy rather than share DataBufferBlocks that are using (sharing) less than this "
            "percent of capacity.");

  const absl::CommandLineFlag* retired = absl::FindCommandLineFlag("databuffer_expensive_check");
  ASSERT_NE(retired, nullptr);
  EXPECT_TRUE(retired->IsRetired());

  EXPECT_EQ(absl::GetFlag(FLAGS_databuffer_hotcold_hint).value, 255);
}

TEST(DataBufferFlagsTest, HotColdHintParsesDecimalBytes) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  };
  // "256" is a valid 32-bit number and fails only the range check, while "-1" and "hot" already
  // fail as unsigned numbers.
  const Case cases[] = {{"0", true, 0}, {"255", true, 255}, {"17", true, 17},
                        {"256", false, 0}, {"-1", false, 0}, {"hot", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    HotColdHint hint;
    std::string error;
    ASSERT_EQ(AbslParseFlag(c.text, &hint, &error), c.ok);
    if (c.ok) {
      EXPECT_EQ(hint.value, c.value);
      EXPECT_EQ(AbslUnparseFlag(hint), c.text);
    }
  }
  // Puts the flag values back at the end of the test, so the 3 set below can't reach a test that
  // expects the default of 255.
  absl::FlagSaver saver;
  absl::CommandLineFlag* flag = absl::FindCommandLineFlag("databuffer_hotcold_hint");
  std::string error;
  EXPECT_FALSE(flag->ParseFrom("300", &error));
  EXPECT_TRUE(flag->ParseFrom("3", &error));
  EXPECT_EQ(absl::GetFlag(FLAGS_databuffer_hotcold_hint).value, 3);
}

}  // namespace
}  // namespace iobuffer
