/*
 * Checks legacy flags from registration to restore, against variables defined here. Static
 * initialisers register the flags before main(), and the tests then reach them either by name
 * through Abseil's reflection or by the address of their variable. The address route gives access
 * to the setting modes and sources that the public ParseFrom() does not take. A fixture saves and
 * restores flag values around each test, and a log sink records messages where the logging itself
 * is under test.
 */
#include "base/commandlineflags.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "absl/flags/reflection.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "base/internal/commandline_v1_flag.h"
#include "tlog/log_sink.h"

// The definitions vary what registration must cope with: a scoped type name, a NaN default and a
// null help text. They sit at global scope because the macro declares FLAGS_ variables there.
BASE_DEFINE_V1_FLAG(int32, int32_t, v1_test_int32, 10, "An int32 flag.")
BASE_DEFINE_V1_FLAG(std::string, std::string, v1_test_string, "dflt", "A string flag.")
BASE_DEFINE_V1_FLAG(double, double, v1_test_nan, std::numeric_limits<double>::quiet_NaN(),
                    "A double flag.")
BASE_DEFINE_V1_FLAG(int64, int64_t, v1_test_restore, 1, nullptr)
BASE_DEFINE_V1_FLAG(uint64, uint64_t, v1_test_validated, 4, "Must be even.")

namespace base {
namespace {

using commandlineflags_internal::CommandLineV1Flag;
using commandlineflags_internal::FindV1FlagByAddress;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using absl::flags_internal::kCommandLine;
using absl::flags_internal::kProgrammaticChange;
using absl::flags_internal::SET_FLAG_IF_DEFAULT;
using absl::flags_internal::SET_FLAGS_DEFAULT;
using absl::flags_internal::SET_FLAGS_VALUE;

// A placeholder-typed flag: 'float' is not a legacy type.
float v1_test_float = 1.0f;
float v1_test_float_default = 1.0f;
// Registered by a direct call with token 7, so that a test can tell the token is handed back. The
// unknown type is logged during start-up and registration still goes through.
[[maybe_unused]] const int float_registered =
    RegisterV1Flag(7, "v1_test_float", "float", "A float flag.", "base/test_file.cc",
                   &v1_test_float, &v1_test_float_default);

// Collects the messages logged while it is in scope, so a test places it around just the calls it
// wants to observe.
class CapturingSink : public tlog::LogSink {
 public:
  CapturingSink() { tlog::AddLogSink(this); }
  // Removal comes before `lines` is destroyed, so no message can arrive at a dead vector.
  ~CapturingSink() override { tlog::RemoveLogSink(this); }
  void Send(const tlog::LogEntry& entry) override {
    lines.push_back(std::string(entry.text_message()));
  }
  std::vector<std::string> lines;
};

class CommandLineV1FlagTest : public ::testing::Test {
 protected:
  // Restores current values, marks and counters' effects after the test body. Defaults are not
  // saved, so the default of 50 left by SettingModes stays.
  absl::FlagSaver saver_;
};

TEST_F(CommandLineV1FlagTest, IsListedInAbseilsRegistry) {
  EXPECT_EQ(float_registered, 7);
  absl::CommandLineFlag* flag = absl::FindCommandLineFlag("v1_test_int32");
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(flag->Help(), "An int32 flag.");
  EXPECT_EQ(flag->DefaultValue(), "10");
  EXPECT_EQ(flag->CurrentValue(), "10");
  EXPECT_FALSE(flag->IsRetired());
  EXPECT_TRUE(flag->IsOfType<int32_t>());
  EXPECT_EQ(flag->TryGet<int32_t>(), 10);
  // This flag was defined with a null help text, which is stored as an empty one.
  EXPECT_EQ(absl::FindCommandLineFlag("v1_test_restore")->Help(), "");
  // The type name was "std::string"; the match shows that the scope was dropped.
  EXPECT_TRUE(absl::FindCommandLineFlag("v1_test_string")->IsOfType<std::string>());
}

TEST_F(CommandLineV1FlagTest, ParseErrorsNameTheTypeAndFlag) {
  struct Case {
    const char* flag;
    const char* value;
    const char* error;
  };
  // The float case has no type in its message because its kind is unknown. Neither message has a
  // trailing detail, since the parsers give no text of their own.
  const Case cases[] = {
      {"v1_test_int32", "abc", "Illegal value 'abc' specified for int32 flag 'v1_test_int32'"},
      {"v1_test_float", "1.5", "Illegal value '1.5' specified for flag 'v1_test_float'"},
  };
  for (const Case& c : cases) {
    absl::CommandLineFlag* flag = absl::FindCommandLineFlag(c.flag);
    ASSERT_NE(flag, nullptr);
    std::string error;
    EXPECT_FALSE(flag->ParseFrom(c.value, &error));
    EXPECT_EQ(error, c.error);
  }
  EXPECT_EQ(v1_test_float, 1.0f);
  EXPECT_EQ(absl::FindCommandLineFlag("v1_test_float")->CurrentValue(), "");
}

TEST_F(CommandLineV1FlagTest, SettingModes) {
  CommandLineV1Flag* flag = FindV1FlagByAddress(&FLAGS_v1_test_int32);
  ASSERT_NE(flag, nullptr);
  std::string error;

  // Not modified: the new default reaches the current value.
  EXPECT_TRUE(flag->ParseFrom("20", SET_FLAGS_DEFAULT, kProgrammaticChange, error));
  EXPECT_EQ(FLAGS_v1_test_int32, 20);
  EXPECT_EQ(flag->DefaultValue(), "20");
  EXPECT_FALSE(flag->IsModified());

  // The flag is still unmodified at 20, so the value is stored. That marks it modified, which is
  // why the 40 below is ignored although the call succeeds.
  EXPECT_TRUE(flag->ParseFrom("30", SET_FLAG_IF_DEFAULT, kProgrammaticChange, error));
  EXPECT_EQ(FLAGS_v1_test_int32, 30);
  EXPECT_TRUE(flag->IsModified());
  EXPECT_FALSE(flag->IsSpecifiedOnCommandLine());

  // Modified: only the default changes, and IF_DEFAULT leaves it alone.
  EXPECT_TRUE(flag->ParseFrom("40", SET_FLAG_IF_DEFAULT, kProgrammaticChange, error));
  EXPECT_TRUE(flag->ParseFrom("50", SET_FLAGS_DEFAULT, kProgrammaticChange, error));
  EXPECT_EQ(FLAGS_v1_test_int32, 30);
  EXPECT_EQ(flag->DefaultValue(), "50");

  // This mode stores whether or not the flag is modified, and the command-line source sets the
  // extra mark.
  EXPECT_TRUE(flag->ParseFrom("60", SET_FLAGS_VALUE, kCommandLine, error));
  EXPECT_EQ(FLAGS_v1_test_int32, 60);
  EXPECT_TRUE(flag->IsSpecifiedOnCommandLine());
}

TEST_F(CommandLineV1FlagTest, ValueSetDirectlyCountsAsModified) {
  CommandLineV1Flag* flag = FindV1FlagByAddress(&FLAGS_v1_test_string);
  ASSERT_NE(flag, nullptr);
  FLAGS_v1_test_string = "changed";
  std::string error;
  // ParseFrom() first compares "changed" with the default "dflt", marks the flag modified and
  // returns true without storing the text.
  EXPECT_TRUE(flag->ParseFrom("ignored", SET_FLAG_IF_DEFAULT, kProgrammaticChange, error));
  EXPECT_EQ(FLAGS_v1_test_string, "changed");
  EXPECT_TRUE(flag->IsModified());
}

TEST_F(CommandLineV1FlagTest, NanDoubleCountsAsModified) {
  CommandLineV1Flag* flag = FindV1FlagByAddress(&FLAGS_v1_test_nan);
  ASSERT_NE(flag, nullptr);
  // Nothing has compared the values yet. The ParseFrom() below does, finds NaN unequal to NaN, and
  // so drops 2.5 while still reporting success.
  EXPECT_FALSE(flag->IsModified());
  std::string error;
  EXPECT_TRUE(flag->ParseFrom("2.5", SET_FLAG_IF_DEFAULT, kProgrammaticChange, error));
  EXPECT_TRUE(flag->IsModified());
  EXPECT_TRUE(std::isnan(FLAGS_v1_test_nan));
}

TEST_F(CommandLineV1FlagTest, SaveAndRestore) {
  CommandLineV1Flag* flag = FindV1FlagByAddress(&FLAGS_v1_test_restore);
  ASSERT_NE(flag, nullptr);
  CapturingSink sink;
  {
    std::unique_ptr<absl::flags_internal::FlagStateInterface> state = flag->SaveState();
    // Neither the counter nor the value has moved since the save, so Restore() returns before its
    // log line.
    state->Restore();
    EXPECT_THAT(sink.lines, IsEmpty());
    EXPECT_EQ(FLAGS_v1_test_restore, 1);
  }
  std::unique_ptr<absl::flags_internal::FlagStateInterface> state = flag->SaveState();
  std::string error;
  ASSERT_TRUE(flag->ParseFrom("9", SET_FLAGS_VALUE, kCommandLine, error));
  // The store of 9 advanced the counter, so 1 is copied back and both marks return to false. The
  // sink sees one line, as 1 raises no validation warning.
  state->Restore();
  EXPECT_EQ(FLAGS_v1_test_restore, 1);
  EXPECT_FALSE(flag->IsModified());
  EXPECT_FALSE(flag->IsSpecifiedOnCommandLine());
  EXPECT_THAT(sink.lines, ElementsAre("Restore saved value of v1_test_restore to: 1"));
}

// The flag's default of 4 passes IsEven but fails IsSmall, which the last validator check relies
// on.
bool IsEven(const char*, uint64_t value) { return value % 2 == 0; }
bool IsSmall(const char*, uint64_t value) { return value < 3; }

TEST_F(CommandLineV1FlagTest, Validators) {
  CommandLineV1Flag* flag = FindV1FlagByAddress(&FLAGS_v1_test_validated);
  ASSERT_NE(flag, nullptr);
  EXPECT_TRUE(flag->CurrentValueIsValid());
  ASSERT_TRUE(RegisterV1FlagValidator(&FLAGS_v1_test_validated, IsEven));
  // Registering the same function twice succeeds and changes nothing.
  EXPECT_TRUE(RegisterV1FlagValidator(&FLAGS_v1_test_validated, IsEven));

  std::string error;
  // The text parses, but 7 % 2 is 1, so the scratch value is rejected and the variable keeps 4.
  EXPECT_FALSE(flag->ParseFrom("7", SET_FLAGS_VALUE, kProgrammaticChange, error));
  EXPECT_EQ(error, "Failed validation of new value '7' for flag 'v1_test_validated'");
  EXPECT_EQ(FLAGS_v1_test_validated, 4u);
  EXPECT_FALSE(flag->ValidateInputValue("7"));
  EXPECT_TRUE(flag->ValidateInputValue("8"));
  // Fails in the parser, so IsEven is not called; the 7 above parses and is turned down by IsEven.
  EXPECT_FALSE(flag->ValidateInputValue("x"));

  {
    CapturingSink sink;
    // A different function is refused while IsEven is in place, and the refusal must reach the
    // log.
    EXPECT_FALSE(RegisterV1FlagValidator(&FLAGS_v1_test_validated, IsSmall));
    EXPECT_THAT(sink.lines, ElementsAre("Ignoring SetValidator() for flag 'v1_test_validated': "
                                        "validate-fn already registered"));
  }
  // The default no longer passes a stricter validator.
  ASSERT_TRUE(RegisterV1FlagValidator(&FLAGS_v1_test_validated, nullptr));
  // Accepted only because the null registration just before it emptied the slot.
  ASSERT_TRUE(RegisterV1FlagValidator(&FLAGS_v1_test_validated, IsSmall));
  // The flag is still unmodified, since 7 was rejected, so the check runs on the default, and 4 <
  // 3 is false.
  EXPECT_FALSE(flag->CurrentValueIsValid());
  ASSERT_TRUE(RegisterV1FlagValidator(&FLAGS_v1_test_validated, nullptr));

  // An ordinary variable of the right type is not in the address index, so no flag is found for
  // it.
  uint64_t not_a_flag = 0;
  EXPECT_FALSE(RegisterV1FlagValidator(&not_a_flag, IsEven));
}

}  // namespace
}  // namespace base
