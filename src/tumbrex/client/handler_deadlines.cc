// tumbrex/client/handler_deadlines.cc

#include "tumbrex/client/handler_deadlines.h"

#include <atomic>

namespace tumbrex {
namespace {

// Atomics, so that crash filters read them without a lock.
std::atomic<uint32_t> g_pipe_exchange_ms{HandlerDeadlines().pipe_exchange_ms};
std::atomic<uint32_t> g_dump_without_crash_ms{HandlerDeadlines().dump_without_crash_ms};
std::atomic<uint32_t> g_crash_response_ms{HandlerDeadlines().crash_response_ms};

}  // namespace

// The three loads are separate, so the result is one consistent set only while no other thread is
// replacing the deadlines.
HandlerDeadlines GetHandlerDeadlines() {
  HandlerDeadlines deadlines;
  deadlines.pipe_exchange_ms = g_pipe_exchange_ms.load();
  deadlines.dump_without_crash_ms = g_dump_without_crash_ms.load();
  deadlines.crash_response_ms = g_crash_response_ms.load();
  return deadlines;
}

// Overwrites all three values, so a caller that wants to shorten one starts from a default
// HandlerDeadlines and thereby keeps the others at 20000 or 60000 ms.
void SetHandlerDeadlinesForTesting(const HandlerDeadlines& deadlines) {
  g_pipe_exchange_ms = deadlines.pipe_exchange_ms;
  g_dump_without_crash_ms = deadlines.dump_without_crash_ms;
  g_crash_response_ms = deadlines.crash_response_ms;
}

}  // namespace tumbrex
