// tumbrex/client/capture_context.h
//
// Capturing the calling thread's processor state without calling the
// system, for a dump without a crash and the abort handler.

#ifndef TUMBREX_CLIENT_CAPTURE_CONTEXT_H_
#define TUMBREX_CLIENT_CAPTURE_CONTEXT_H_

#include <windows.h>

namespace tumbrex {

// Fills `*context` with the caller's state at the call: ContextFlags
// 0x10000F (control, integer, segments, floating point); the integer
// registers as they were (Rcx holds `context` itself); Rsp as it is after
// the call returns and Rip the return address; EFlags, MxCsr and the segment
// registers; the legacy floating-point and vector state (FXSAVE). The home
// parameters and debug registers are 0. Changes no register and no flag.
extern "C" void CaptureCpuContext(CONTEXT* context);

}  // namespace tumbrex

#endif  // TUMBREX_CLIENT_CAPTURE_CONTEXT_H_
