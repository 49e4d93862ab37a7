/*
 * Yields with sched_yield and breaks with SIGTRAP; the abort ends the process if a debugger or
 * handler lets it continue.
 */
#include <sched.h>

#include <csignal>
#include <cstdlib>

#include "ferrun/port/processor.h"

namespace ferrun {
namespace port {

void YieldThread() { sched_yield(); }

void Breakpoint() {
  std::raise(SIGTRAP);
  std::abort();
}

}  // namespace port
}  // namespace ferrun
