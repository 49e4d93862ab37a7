// The event-code table and its per-code options, read through the generated
// descriptors as a reader of the registered schema would.

#include <string>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "google/protobuf/descriptor.h"
#include "gtest/gtest.h"
#include "pellan/games/tarnwick/logging/event_codes.pb.h"

namespace tarnwick::logging {
namespace {

using ::google::protobuf::EnumDescriptor;
using ::google::protobuf::EnumValueDescriptor;

const EnumDescriptor* Codes() { return TarnwickEventCode_descriptor(); }

// Numbers of the values that carry the bool option `flag`.
absl::flat_hash_set<int> CodesWith(const decltype(histogram)& flag) {
  absl::flat_hash_set<int> numbers;
  for (int i = 0; i < Codes()->value_count(); ++i) {
    const google::protobuf::EnumValueOptions& options = Codes()->value(i)->options();
    // HasExtension asks whether the option is written at all. An explicit false therefore gets
    // past this check and fails the expectation below, which lets the returned set mean "flag is
    // true".
    if (!options.HasExtension(flag)) continue;
    EXPECT_TRUE(options.GetExtension(flag)) << Codes()->value(i)->name() << " sets a flag to false";
    numbers.insert(Codes()->value(i)->number());
  }
  return numbers;
}

// Looks at single codes in full: name, description and the three flags. The tests below cover the
// whole table but check less about each code.
TEST(EventCodesTest, OptionsOfSelectedCodes) {
  struct Case {
    int number;
    std::string name;
    bool histogram, metric, summarized;
  };
  const std::vector<Case> cases = {
      {1, "RECORDER_INSTANCE_CREATED", false, false, false},
      {7, "RECORDER_INITIALIZED_TWICE", false, false, false},
      {10001, "EMULATOR_MAIN_PROCESS_CPU_USAGE", true, false, false},
      {10008, "EMULATOR_FRAME_TIME", true, false, false},
      {10013, "EMULATOR_PROCESS_IO_READ", false, false, true},
      {10023, "EMULATOR_PROCESS_MEMORY", false, false, true},
      {10054, "EMULATOR_SNAPSHOT_RESTORE_MEMORY_LATENCY", false, true, false},
      {20005, "DXQ_FIRST_FRAME_LOAD_TIME", false, true, false},
      {30053, "DWS_INSTALL_GAME_DROPPED", false, false, false},
      {30261, "DWS__DATA_WIPE_REPAIR_REINSTALL_GAMES_CLICKED", false, false, false},
      {30301, "DWS_GUEST_VESKE_GET_BEST_RENDERER_GPU_DURATION", false, true, false},
      {30309, "DWS_IDENTITY_EMPTY_REFRESH_TOKEN_DETECTED", false, false, false},
      {40022, "GUEST_PRESSURE_STALL_INFORMATION", false, false, false},
      {50004, "HYPERVISOR_USER_ACCEPTED_RESTART", false, false, false},
      {70007, "DEVELOPER_EDITION_ACTIVE_FOREGROUND_TIME", false, true, false},
      {80026, "INSTALLER_FEEDBACK_SUBMITTED", false, true, false},
      {80027, "INSTALLER_FEEDBACK_BACKUP_LOGS_SKIPPED_SIZE_LIMIT_REACHED", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EnumValueDescriptor* value = Codes()->FindValueByNumber(c.number);
    // Stops the test here, since the lines below dereference the pointer.
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->name(), c.name);
    const google::protobuf::EnumValueOptions& options = value->options();
    EXPECT_FALSE(options.GetExtension(description).empty());
    // GetExtension falls back to the option's default when a code doesn't set it. Code 1 sets none
    // of the three flags, so its row also checks that those defaults are false.
    EXPECT_EQ(options.GetExtension(histogram), c.histogram);
    EXPECT_EQ(options.GetExtension(metric), c.metric);
    EXPECT_EQ(options.GetExtension(summarized), c.summarized);
  }
}

// Compares whole sets, so a flag added to an unlisted code fails just as a dropped one does. Code
// 10007, for example, must not carry the histogram flag although its neighbours 10006 and 10008
// do.
TEST(EventCodesTest, FlagsStandOnExactlyTheListedCodes) {
  EXPECT_EQ(CodesWith(histogram),
            (absl::flat_hash_set<int>{10001, 10002, 10003, 10004, 10005, 10006, 10008}));
  EXPECT_EQ(CodesWith(summarized),
            (absl::flat_hash_set<int>{10013, 10014, 10019, 10020, 10022, 10023}));
  EXPECT_EQ(CodesWith(metric),
            (absl::flat_hash_set<int>{
                10051, 10053, 10054, 20001, 20005, 30007, 30027, 30028, 30056, 30057, 30058, 30059,
                30085, 30095, 30096, 30097, 30098, 30099, 30103, 30104, 30105, 30106, 30107, 30111,
                30120, 30131, 30163, 30164, 30165, 30166, 30197, 30198, 30199, 30200, 30227, 30229,
                30241, 30272, 30273, 30274, 30275, 30291, 30301, 70007, 80011, 80026}));
}

TEST(EventCodesTest, BaseValuesCarryNoOptionAndEveryOtherValueADescription) {
  const absl::flat_hash_set<int> bases = {0, 10000, 20000, 30000, 40000, 50000, 70000, 80000};
  int described = 0;
  for (int i = 0; i < Codes()->value_count(); ++i) {
    const EnumValueDescriptor* value = Codes()->value(i);
    SCOPED_TRACE(value->name());
    if (bases.contains(value->number())) {
      // A size of zero means that no option at all is set, not merely that the description is
      // missing.
      EXPECT_EQ(value->options().ByteSizeLong(), 0u);
    } else {
      EXPECT_FALSE(value->options().GetExtension(description).empty());
      ++described;
    }
  }
  // A dropped or duplicated row of the table shows up here.
  EXPECT_EQ(described, 449);
  // The total is the 449 described values plus the 8 bases. Losing a base value leaves the first
  // count unchanged and shows up only here.
  EXPECT_EQ(Codes()->value_count(), 457);
}

TEST(EventCodesTest, SupersededCodesNameTheirReplacement) {
  const std::vector<std::pair<int, std::string>> cases = {
      {30022, "30110"}, {30042, "30112"}, {30053, "30024"}, {30088, "30091"},
      {30089, "30092"}, {30090, "30093"}, {30167, "30178"}, {30246, "30243"},
  };
  for (const auto& [code, replacement] : cases) {
    SCOPED_TRACE(code);
    const std::string text =
        Codes()->FindValueByNumber(code)->options().GetExtension(description);
    // The replacement's number has to appear in the description text, so the description of 30022
    // must contain "30110".
    EXPECT_NE(text.find(replacement), std::string::npos) << text;
  }
}

TEST(EventCodesTest, ReservedNumbersAndDeclarationOrder) {
  for (int number : {50001, 50002, 50003}) {
    // A reserved number must have no value and must also be marked as reserved, which keeps it
    // from being declared again. Checking only for the missing value would not notice a lost
    // reservation.
    EXPECT_EQ(Codes()->FindValueByNumber(number), nullptr);
    EXPECT_TRUE(Codes()->IsReservedNumber(number));
  }
  const EnumValueDescriptor* dropped = Codes()->FindValueByName("DWS_INSTALL_GAME_DROPPED");
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ(dropped->number(), 30053);
  // Code 30053 is declared out of number order, between 30024 and 30025. Its description names
  // 30024 as the replacement, so the two stand together.
  EXPECT_EQ(Codes()->value(dropped->index() - 1)->number(), 30024);
  EXPECT_EQ(Codes()->value(dropped->index() + 1)->number(), 30025);
  // Every other value follows number order.
  for (int i = 1; i < Codes()->value_count(); ++i) {
    const EnumValueDescriptor* previous = Codes()->value(i - 1);
    const EnumValueDescriptor* current = Codes()->value(i);
    // Skips the pairs 30024, 30053 and 30053, 30025, the second of which would fail. The strict
    // comparison on the remaining pairs also rules out two names for one number.
    if (previous == dropped || current == dropped) continue;
    EXPECT_LT(previous->number(), current->number()) << current->name();
  }
}

TEST(EventCodesTest, NameLookupIsExact) {
  // The declared name has a double underscore after DWS, and the spelling with a single one must
  // not be found.
  EXPECT_EQ(Codes()->FindValueByName("DWS_DATA_WIPE_REPAIR_REINSTALL_GAMES_CLICKED"), nullptr);
  TarnwickEventCode code;
  ASSERT_TRUE(TarnwickEventCode_Parse("DWS__DATA_WIPE_REPAIR_REINSTALL_GAMES_CLICKED", &code));
  EXPECT_EQ(code, 30261);
  // 12345 lies between the bases 10000 and 20000, so validity depends on being declared and not on
  // falling within a range.
  EXPECT_FALSE(TarnwickEventCode_IsValid(12345));
  EXPECT_FALSE(TarnwickEventCode_IsValid(-1));
}

}  // namespace
}  // namespace tarnwick::logging
