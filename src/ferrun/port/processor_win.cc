#include <windows.h>

#include <cstdlib>

#include "ferrun/port/processor.h"

namespace ferrun {
namespace port {

void YieldThread() { SwitchToThread(); }

void Breakpoint() {
  DebugBreak();
  // A debugger may continue past the breakpoint; the process still ends.
  std::abort();
}

}  // namespace port
}  // namespace ferrun
