// The recorder's log source from the registry: what lazy creation makes of
// each kind of LogSource value, and explicit initialization.

#include <cstdint>
#include <optional>
#include <string>

#include <windows.h>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "pellan/games/tarnwick/logging/delegate/testing/tallyhost_dll.h"
#include "wireless/kestrine/pellan/pellanlog/proto/clientanalytics.pb.h"

namespace tarnwick {
namespace logging {
namespace delegate {
namespace {

using ::tarnwick::logging::delegate::testing::LogLineTexts;
using ::tarnwick::logging::delegate::testing::SetRegistryLogSource;
using ::tarnwick::logging::delegate::testing::SetRegistryLogSourceRaw;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Checks how a recorder gets its log source from a registry value, and that explicit
// initialization does without one. LazyCreationLog stores a null recorder through
// overwrite_recorder, so the next event has to build a new one, and the text logged during that
// event is what the tests compare. The registry value must therefore be written before that event.
// Both the value and the installed recorder outlive a test, so TearDown removes the value, and the
// tests reset the recorder before they create another.
class RegistryLogSourceTest : public ::testing::Test {
 protected:
  void TearDown() override { SetRegistryLogSource(std::nullopt); }

  // The log of a lazy creation by a fresh recorder.
  static std::string LazyCreationLog() {
    EXPECT_TRUE(TALLYHOST(overwrite_recorder)(nullptr));
    CaptureStderr();
    TALLYHOST(add_instant_event)(40001);
    return GetCapturedStderr();
  }
};

TEST_F(RegistryLogSourceTest, EachValueGivesItsTransportOrItsError) {
  struct Case {
    DWORD type;
    std::string bytes;
    const char* message;
  };
  // Copies the value's four bytes in memory order, which on little-endian Windows is the REG_DWORD
  // layout: 1518 (0x5EE) becomes EE 05 00 00.
  const auto dword = [](DWORD value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
  };
  // The numbers 7 and 0xFFFFFFFF are read without error and refused only when the transport is
  // created; the latter prints as 4294967295, so the message shows the value as unsigned. The
  // two-byte REG_BINARY fits in four bytes, so the query succeeds and the type check refuses it.
  const Case cases[] = {
      {REG_DWORD, dword(1518),
       "Successfully created BrindlemoorTransport using log source value read from registry: "
       "1518"},
      {REG_DWORD, dword(2003),
       "Successfully created BrindlemoorTransport using log source value read from registry: "
       "2003"},
      {REG_DWORD, dword(7),
       "Unable to create BrindlemoorTransport using log source value read from registry: 7"},
      {REG_DWORD, dword(0xFFFFFFFF),
       "Unable to create BrindlemoorTransport using log source value read from registry: "
       "4294967295"},
      // Longer than four bytes: the system's more-data error.
      {REG_SZ, std::string("1\0\0\0\0\0", 6),
       "Unable to read log source value from registry: INVALID_ARGUMENT: Error querying "
       "registry value: 234"},
      {REG_BINARY, std::string("\x01\x02", 2),
       "Unable to read log source value from registry: FAILED_PRECONDITION: Registry value "
       "type was not DWORD: 3"},
  };
  for (const Case& c : cases) {
    SetRegistryLogSourceRaw(c.type, c.bytes);
    EXPECT_THAT(LogLineTexts(LazyCreationLog()), Contains(c.message));
  }
  // A missing value gives system error 2, file not found, under the same status as the oversized
  // string's 234.
  SetRegistryLogSource(std::nullopt);
  EXPECT_THAT(LogLineTexts(LazyCreationLog()),
              Contains("Unable to read log source value from registry: INVALID_ARGUMENT: Error "
                       "querying registry value: 2"));
}

TEST_F(RegistryLogSourceTest, InitializationNeedsNoRegistry) {
  ASSERT_TRUE(TALLYHOST(overwrite_recorder)(nullptr));
  wireless_kestrine_pellan_pellanlog::TarnwickClientInfo info;
  info.set_build_version("1.2.3");
  const std::string bytes = info.SerializeAsString();
  CaptureStderr();
  EXPECT_TRUE(
      TALLYHOST(initialize_recorder)(1649, bytes.data(), static_cast<int32_t>(bytes.size())));
  const std::string log = GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("Successfully initialized recorder using log source value: 1649"));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("registry")));
  // An empty description is a valid one.
  EXPECT_FALSE(TALLYHOST(initialize_recorder)(1518, nullptr, 0));
  // The recorder made with 1649 is still installed, and that alone refuses the call above. Only
  // after this reset can a null description of length 0 reach the parser.
  ASSERT_TRUE(TALLYHOST(overwrite_recorder)(nullptr));
  EXPECT_TRUE(TALLYHOST(initialize_recorder)(2003, nullptr, 0));
}

}  // namespace
}  // namespace delegate
}  // namespace logging
}  // namespace tarnwick
