// base/examine_stack.cc

#include "base/examine_stack.h"

#include <atomic>

#include "absl/debugging/internal/examine_stack.h"
#include "absl/flags/flag.h"
#include "tlog/globals.h"

namespace base {
namespace {

// Copy of the symbolize_stacktrace flag, written by that flag's update handler. It is
// constant-initialized, so it is ready before the handler first runs during load. Relaxed order is
// enough because no other data is published through it.
std::atomic<bool> symbolize{true};

void AppendToString(const char* text, void* arg) {
  // The argument must point to a live std::string; pieces are appended in the order the dump
  // delivers them.
  static_cast<std::string*>(arg)->append(text);
}

}  // namespace

void DumpStackTrace(int skip, DumpWriter writer, void* arg) {
  // The extra 1 hides this function's own frame. CurrentStackTrace passes 1, so 2 frames are
  // skipped here and the dump begins at its caller.
  absl::debugging_internal::DumpStackTrace(skip + 1, absl::GetFlag(FLAGS_dump_stack_frames_limit),
                                           symbolize.load(std::memory_order_relaxed), writer,
                                           arg);
}

std::string CurrentStackTrace() {
  std::string trace = "Stack trace:\n";
  DumpStackTrace(1, AppendToString, &trace);
  return trace;
}

}  // namespace base

ABSL_FLAG(bool, dump_all_maps_on_failure, false,
          "Include all mappings (rather than just code files) from/proc/self/maps in a "
          "failure dump");
ABSL_FLAG(bool, symbolize_stacktrace, true,
          "Symbolize the stack trace in the tombstone (and any stack trace dumped with "
          "various Dump*StackTrace() functions)")
    .OnUpdate([] {
      // Abseil runs an update handler at registration as well as after a change, so both copies
      // agree with the flag from load on.
      const bool on = absl::GetFlag(FLAGS_symbolize_stacktrace);
      base::symbolize.store(on, std::memory_order_relaxed);
      tlog::EnableSymbolizeLogStackTrace(on);
    });
ABSL_FLAG(bool, skip_address_map, false, "Skip the address map in the tombstone");
ABSL_FLAG(int, dump_stack_frames_limit, 128,
          "Maximum number of stack frames to print. Caution: increasing the default may "
          "cause timeout during stack printing. You may need to adjust --stacktrace_timeout "
          "and/or set --alarm_on_failure=no.")
    .OnUpdate([] { tlog::SetMaxFramesInLogStackTrace(absl::GetFlag(FLAGS_dump_stack_frames_limit)); });
