// base/examine_stack.h
//
// Stack dumps of the calling thread, steered by the flags
// `dump_stack_frames_limit` (frames shown) and `symbolize_stacktrace`
// (function names resolved). The flags' handlers also pass their values on to
// the stack traces that the logging layer appends to fatal messages.
//
//   std::string trace = base::CurrentStackTrace();  // "Stack trace:\n..."

#ifndef BASE_EXAMINE_STACK_H_
#define BASE_EXAMINE_STACK_H_

#include <string>

#include "absl/flags/declare.h"

ABSL_DECLARE_FLAG(bool, dump_all_maps_on_failure);
ABSL_DECLARE_FLAG(bool, symbolize_stacktrace);
ABSL_DECLARE_FLAG(bool, skip_address_map);
ABSL_DECLARE_FLAG(int, dump_stack_frames_limit);

namespace base {

// Receives one piece of text of a dump and the caller's argument.
using DumpWriter = void (*)(const char* text, void* arg);

// Dumps the calling thread's stack, leaving out the `skip` innermost frames
// besides this function's own, to `writer`.
void DumpStackTrace(int skip, DumpWriter writer, void* arg);

// Returns "Stack trace:", a line feed and the dump of the caller's stack.
std::string CurrentStackTrace();

}  // namespace base

#endif  // BASE_EXAMINE_STACK_H_
