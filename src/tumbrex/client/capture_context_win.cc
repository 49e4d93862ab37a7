// tumbrex/client/capture_context_win.cc
//
// CaptureCpuContext in assembly: it saves every register before it uses
// any, and puts back the four it uses (and the flags) before returning.
// Offsets are those of the x64 CONTEXT.

#include "tumbrex/client/capture_context.h"

#include <cstddef>

namespace tumbrex {
namespace {

// Records the caller's CPU state in the CONTEXT that rcx points to, as it will stand when the call
// has returned. The assembly addresses the fields by literal offsets that the compiler does not
// check, so this assertion pins the layout they rely on. If one of these fields moved, the build
// would stop here.
static_assert(offsetof(CONTEXT, ContextFlags) == 0x30 && offsetof(CONTEXT, MxCsr) == 0x34 &&
                  offsetof(CONTEXT, SegCs) == 0x38 && offsetof(CONTEXT, EFlags) == 0x44 &&
                  offsetof(CONTEXT, Dr0) == 0x48 && offsetof(CONTEXT, Dr7) == 0x70 &&
                  offsetof(CONTEXT, Rax) == 0x78 && offsetof(CONTEXT, Rsp) == 0x98 &&
                  offsetof(CONTEXT, R15) == 0xF0 && offsetof(CONTEXT, Rip) == 0xF8 &&
                  offsetof(CONTEXT, FltSave) == 0x100 && sizeof(CONTEXT) == 0x4D0,
              "x64 CONTEXT layout");

}  // namespace
}  // namespace tumbrex

// After pushfq the flags lie at (%rsp) and the return address at 8(%rsp), while rsp + 16 is the
// caller's stack pointer after ret. The clear covers 122 * 8 = 0x3D0 bytes, from 0x100 to the
// asserted size 0x4D0, and must precede fxsave, which writes into that area. rdx is the base of
// the final loads, so it is reloaded last.
asm(R"(
  .text
  .globl CaptureCpuContext
  .def CaptureCpuContext; .scl 2; .type 32; .endef
  .p2align 4
  .seh_proc CaptureCpuContext
CaptureCpuContext:
  pushfq
  .seh_stackalloc 8
  .seh_endprologue
  movq %rax, 0x78(%rcx)
  movq %rcx, 0x80(%rcx)
  movq %rdx, 0x88(%rcx)
  movq %rbx, 0x90(%rcx)
  movq %rbp, 0xA0(%rcx)
  movq %rsi, 0xA8(%rcx)
  movq %rdi, 0xB0(%rcx)
  movq %r8, 0xB8(%rcx)
  movq %r9, 0xC0(%rcx)
  movq %r10, 0xC8(%rcx)
  movq %r11, 0xD0(%rcx)
  movq %r12, 0xD8(%rcx)
  movq %r13, 0xE0(%rcx)
  movq %r14, 0xE8(%rcx)
  movq %r15, 0xF0(%rcx)
  movw %cs, 0x38(%rcx)
  movw %ds, 0x3A(%rcx)
  movw %es, 0x3C(%rcx)
  movw %fs, 0x3E(%rcx)
  movw %gs, 0x40(%rcx)
  movw %ss, 0x42(%rcx)
  movq (%rsp), %rax
  movl %eax, 0x44(%rcx)
  leaq 16(%rsp), %rax
  movq %rax, 0x98(%rcx)
  movq 8(%rsp), %rax
  movq %rax, 0xF8(%rcx)
  movl $0x10000F, 0x30(%rcx)
  xorl %eax, %eax
  movq %rax, 0x00(%rcx)
  movq %rax, 0x08(%rcx)
  movq %rax, 0x10(%rcx)
  movq %rax, 0x18(%rcx)
  movq %rax, 0x20(%rcx)
  movq %rax, 0x28(%rcx)
  movq %rax, 0x48(%rcx)
  movq %rax, 0x50(%rcx)
  movq %rax, 0x58(%rcx)
  movq %rax, 0x60(%rcx)
  movq %rax, 0x68(%rcx)
  movq %rax, 0x70(%rcx)
  movq %rcx, %rdx
  leaq 0x100(%rdx), %rdi
  movl $122, %ecx
  cld
  rep stosq
  fxsave 0x100(%rdx)
  stmxcsr 0x34(%rdx)
  movq 0x78(%rdx), %rax
  movq 0x80(%rdx), %rcx
  movq 0xB0(%rdx), %rdi
  movq 0x88(%rdx), %rdx
  popfq
  ret
  .seh_endproc
)");
