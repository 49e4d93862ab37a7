// tumbrex/client/handler_deadlines.h
//
// How long the crash client waits for the crash handler program. Every wait
// on the handler program ends: a dead or silent handler fails the start, the
// attach or the dump without a crash with an error line, and a crash that it
// does not answer ends the process with kTerminateWithoutDumpCode.

#ifndef TUMBREX_CLIENT_HANDLER_DEADLINES_H_
#define TUMBREX_CLIENT_HANDLER_DEADLINES_H_

#include <cstdint>

namespace tumbrex {

struct HandlerDeadlines {
  // One request and reply on the handler's pipe, waits for a busy pipe
  // included; the ping after a start also covers the handler's start-up.
  uint32_t pipe_exchange_ms = 20000;
  // A dump without a crash, from the request to the handler's answer.
  uint32_t dump_without_crash_ms = 60000;
  // A crash, from the signal to the handler ending this process.
  uint32_t crash_response_ms = 60000;
};

// The deadlines in force.
HandlerDeadlines GetHandlerDeadlines();

// Replaces the deadlines, for tests with a handler program that fails on
// purpose. Call it before any start, attach or crash.
void SetHandlerDeadlinesForTesting(const HandlerDeadlines& deadlines);

}  // namespace tumbrex

#endif  // TUMBREX_CLIENT_HANDLER_DEADLINES_H_
