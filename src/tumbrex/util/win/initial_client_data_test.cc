/*
 * Checks the text form of the client registration from both sides: what ToString writes, and what
 * sscanf with the same format string and IntToHandle recover from it. The handles are made-up
 * numbers that are only converted, never opened or closed. Random strings and the debug critical
 * section are tested here too, the latter with a real lock and unlock.
 */
#include "tumbrex/util/win/initial_client_data.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "gtest/gtest.h"
#include "tumbrex/util/win/debug_critical_section.h"
#include "tumbrex/util/win/pipe_name.h"

namespace tumbrex {
namespace {

HANDLE Handle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

TEST(InitialClientDataTest, TextHoldsFiveHandlesAndThreeAddressesInHex) {
  const InitialClientData data(Handle(0x1a4), Handle(0x1a8), Handle(0x1ac), Handle(0x1b0),
                               Handle(0x1b4), 0x7ff6a0c01230, 0xABCDEF, 0x10);
  EXPECT_TRUE(data.IsValid());
  EXPECT_EQ(data.ToString(), "0x1a4,0x1a8,0x1ac,0x1b0,0x1b4,0x7ff6a0c01230,0xabcdef,0x10");

  // Negative handles print as their low 32 bits, so -2 gives 0xfffffffe and not sixteen digits,
  // while addresses keep all 64 bits. A null handle is written as 0x0.
  const InitialClientData invalid(INVALID_HANDLE_VALUE, nullptr, Handle(-2), Handle(0x7FFFFFFC),
                                  Handle(4), 0, 0xFFFFFFFFFFFFFFFF, 1);
  EXPECT_EQ(invalid.ToString(), "0xffffffff,0x0,0xfffffffe,0x7ffffffc,0x4,0x0,0xffffffffffffffff,0x1");
}

TEST(InitialClientDataTest, HandlerReadsTheTextBackWithTheSameFormat) {
  const InitialClientData data(Handle(0x1a4), INVALID_HANDLE_VALUE, Handle(0x1ac), Handle(0x1b0),
                               Handle(0x1b4), 0x7ff6a0c01230, 0x7ff6a0c01240, 0x7ff6a0c01250);
  unsigned int handles[5];
  unsigned long long addresses[3];
  ASSERT_EQ(sscanf(data.ToString().c_str(), kInitialClientDataFormat, &handles[0], &handles[1],
                   &handles[2], &handles[3], &handles[4], &addresses[0], &addresses[1],
                   &addresses[2]),
            8);
  EXPECT_EQ(IntToHandle(static_cast<int32_t>(handles[0])), Handle(0x1a4));
  // sscanf delivers 0xffffffff as an unsigned number. The cast turns it into -1, which sign
  // extension widens to INVALID_HANDLE_VALUE; without it the upper half would be zero.
  EXPECT_EQ(IntToHandle(static_cast<int32_t>(handles[1])), INVALID_HANDLE_VALUE);
  EXPECT_EQ(addresses[2], 0x7ff6a0c01250u);
}

TEST(InitialClientDataTest, HandleValuesConvertBothWays) {
  EXPECT_EQ(HandleToInt(INVALID_HANDLE_VALUE), -1);
  EXPECT_EQ(IntToHandle(-1), INVALID_HANDLE_VALUE);
  EXPECT_EQ(HandleToInt(Handle(0x1a4)), 0x1a4);
  EXPECT_EQ(IntToHandle(0x7FFFFFFF), Handle(0x7FFFFFFF));
  EXPECT_EQ(IntToHandle(HandleToInt(Handle(-8))), Handle(-8));
}

TEST(RandomStringTest, SixteenCapitalLetters) {
  for (int i = 0; i < 20; ++i) {
    const std::string text = RandomString();
    ASSERT_EQ(text.size(), 16u);
    for (char c : text) ASSERT_TRUE(c >= 'A' && c <= 'Z') << text;
  }
  // Catches a generator that yields the same text every time, which the checks above would accept.
  EXPECT_NE(RandomString(), RandomString());
}

TEST(DebugCriticalSectionTest, InitializedSectionCarriesDebugInformationAndLocks) {
  CRITICAL_SECTION section;
  // Has to stop the test on failure, because a section that was not initialized must not be
  // entered.
  ASSERT_TRUE(InitializeDebugInfoCriticalSection(&section));
  EXPECT_NE(section.DebugInfo, nullptr);
  EnterCriticalSection(&section);
  // Despite its HANDLE type, OwningThread holds the id of the owning thread, so it is compared as
  // a number.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(section.OwningThread), GetCurrentThreadId());
  LeaveCriticalSection(&section);
  DeleteCriticalSection(&section);
}

}  // namespace
}  // namespace tumbrex
