// tallyhost.dll unloaded by a host that never shuts the recorder down: the
// recorder's threads keep running, so the DLL must stay in memory.

#include <windows.h>

#include "gtest/gtest.h"
#include "pellan/games/tarnwick/logging/delegate/testing/tallyhost_dll.h"

namespace tarnwick {
namespace logging {
namespace delegate {
namespace {

using ::tarnwick::logging::delegate::testing::SetRegistryLogSource;

TEST(UnloadTest, FreeLibraryUnloadsTheDllOnlyUntilTheRecorderExists) {
  SetRegistryLogSource(std::nullopt);
  HMODULE dll = LoadLibraryW(L"tallyhost.dll");
  ASSERT_NE(dll, nullptr);
  ASSERT_TRUE(FreeLibrary(dll));
  EXPECT_EQ(GetModuleHandleW(L"tallyhost.dll"), nullptr) << "nothing keeps an idle DLL";

  dll = LoadLibraryW(L"tallyhost.dll");
  ASSERT_NE(dll, nullptr);
  auto add_instant_event =
      reinterpret_cast<decltype(&::add_instant_event)>(GetProcAddress(dll, "add_instant_event"));
  ASSERT_NE(add_instant_event, nullptr);
  add_instant_event(10001);  // creates the recorder and its flush thread
  ASSERT_TRUE(FreeLibrary(dll));
  EXPECT_NE(GetModuleHandleW(L"tallyhost.dll"), nullptr);
}

}  // namespace
}  // namespace delegate
}  // namespace logging
}  // namespace tarnwick
