// tlog/debugger_output_win.cc
//
// Log lines to the debugger through OutputDebugStringA.

#include <windows.h>

#include <string>

#include "tlog/internal/output.h"

namespace tlog {
namespace log_internal {

void WriteToDebugger(const LogEntry& entry) {
  const std::string line(entry.text_message_with_prefix_and_newline());
  OutputDebugStringA(line.c_str());
}

}  // namespace log_internal
}  // namespace tlog
