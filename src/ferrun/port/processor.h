// processor.h: yielding the processor and stopping at a breakpoint.

#ifndef FERRUN_PORT_PROCESSOR_H_
#define FERRUN_PORT_PROCESSOR_H_

namespace ferrun {
namespace port {

// Lets another ready thread run on this processor, if there is one.
void YieldThread();

// Executes a breakpoint instruction. Without a debugger attached this ends
// the process.
[[noreturn]] void Breakpoint();

}  // namespace port
}  // namespace ferrun

#endif  // FERRUN_PORT_PROCESSOR_H_
