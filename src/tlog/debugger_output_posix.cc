// tlog/debugger_output_posix.cc
//
// There is no debugger output channel outside Windows.

#include "tlog/internal/output.h"

namespace tlog {
namespace log_internal {

void WriteToDebugger(const LogEntry&) {}

}  // namespace log_internal
}  // namespace tlog
