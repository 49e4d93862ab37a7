/*
 * Checks `CaptureCpuContext` by calling it from assembly with known register values. The registers
 * are stored again right after the call, so one run shows both that the context holds the values
 * and that the call left them unchanged. State the test does not choose itself is compared with
 * what `RtlCaptureContext` reports on the same thread.
 */
#include "tumbrex/client/capture_context.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "gtest/gtest.h"

namespace tumbrex {
namespace {

TEST(CaptureCpuContextTest, RecordsTheCallersStateAndChangesNoRegister) {
  CONTEXT context;
  // Filled with a nonzero pattern so that a field the function leaves unwritten cannot pass for a
  // zero.
  memset(&context, 0xCC, sizeof(context));
  // After the call: rax, rcx, rdx, r8 to r11, rsp, the return label, carry.
  uint64_t after[10];
  uint8_t carry = 0;
  // Every register gets a different value, so a mix-up between two of them shows. Carry is set
  // just before the call and read first after it. Rax is stored before `leaq` reuses it for the
  // address of label 1, which is the return address of the call.
  asm volatile(
      "movabs $0x1111111111111111, %%rax\n"
      "movabs $0x2222222222222222, %%rdx\n"
      "movabs $0x8888888888888888, %%r8\n"
      "movabs $0x9999999999999999, %%r9\n"
      "movabs $0xAAAAAAAAAAAAAAAA, %%r10\n"
      "movabs $0xBBBBBBBBBBBBBBBB, %%r11\n"
      "stc\n"
      "call CaptureCpuContext\n"
      "1:\n"
      "setc %[carry]\n"
      "movq %%rax, 0(%[after])\n"
      "movq %%rcx, 8(%[after])\n"
      "movq %%rdx, 16(%[after])\n"
      "movq %%r8, 24(%[after])\n"
      "movq %%r9, 32(%[after])\n"
      "movq %%r10, 40(%[after])\n"
      "movq %%r11, 48(%[after])\n"
      "movq %%rsp, 56(%[after])\n"
      "leaq 1b(%%rip), %%rax\n"
      "movq %%rax, 64(%[after])\n"
      : [carry] "=m"(carry)
      : "c"(&context), [after] "r"(after)
      : "rax", "rdx", "r8", "r9", "r10", "r11", "memory", "cc");

  const uint64_t expected[] = {0x1111111111111111,
                               reinterpret_cast<uintptr_t>(&context),
                               0x2222222222222222,
                               0x8888888888888888,
                               0x9999999999999999,
                               0xAAAAAAAAAAAAAAAA,
                               0xBBBBBBBBBBBBBBBB};
  // In the same order as `expected` and the first seven slots of `after`, because the loop
  // compares all three by index.
  const uint64_t captured[] = {context.Rax, context.Rcx, context.Rdx, context.R8,
                               context.R9,  context.R10, context.R11};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(captured[i], expected[i]) << i;
    EXPECT_EQ(after[i], expected[i]) << i;
  }
  EXPECT_EQ(carry, 1);
  // Carry is bit 0 of EFlags, and `stc` set it before the call.
  EXPECT_EQ(context.EFlags & 1, 1u);
  // Slot 7 was stored after the return, so the captured Rsp must not count the return address
  // pushed by the call.
  EXPECT_EQ(context.Rsp, after[7]);
  EXPECT_EQ(context.Rip, after[8]);
  EXPECT_EQ(context.ContextFlags, 0x10000Fu);

  CONTEXT reference;
  // Only fields that stay the same between the two calls are compared; Rip, for one, would differ.
  RtlCaptureContext(&reference);
  EXPECT_EQ(context.SegCs, reference.SegCs);
  EXPECT_EQ(context.SegSs, reference.SegSs);
  EXPECT_EQ(context.MxCsr, reference.MxCsr);
  EXPECT_EQ(context.FltSave.MxCsr, context.MxCsr);
  EXPECT_EQ(context.FltSave.ControlWord, reference.FltSave.ControlWord);
  // The OR is zero only if all four fields are.
  EXPECT_EQ(context.P1Home | context.P6Home | context.Dr0 | context.Dr7, 0u);
  // Past the 512-byte save area everything is zero.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&context);
  for (size_t i = offsetof(CONTEXT, VectorRegister); i < sizeof(CONTEXT); ++i) {
    // ASSERT stops at the first wrong byte instead of reporting each one that follows.
    ASSERT_EQ(bytes[i], 0) << i;
  }
}

}  // namespace
}  // namespace tumbrex
