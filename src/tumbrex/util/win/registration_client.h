// tumbrex/util/win/registration_client.h
//
// The client's half of one request and reply on the crash handler program's
// named pipe. Every call opens, uses and closes its own pipe handle; calls
// may run on several threads at once.

#ifndef TUMBREX_UTIL_WIN_REGISTRATION_CLIENT_H_
#define TUMBREX_UTIL_WIN_REGISTRATION_CLIENT_H_

#include <cstdint>
#include <string>

#include "tumbrex/util/win/registration_messages.h"

namespace tumbrex {

// Sends `message` to the pipe `pipe_name` and reads the reply into `*reply`.
// Returns true only when a full 12-byte reply arrived within `timeout_ms`
// milliseconds, counted from the call: waits for a busy pipe and the
// exchange itself share that time. A pipe that nobody serves fails at once.
// Every failure writes one error line (naming the failed call, or
// "TransactNamedPipe: expected 12, observed <n>" for a short reply, or
// "... timed out" when the time ran out) and leaves `*reply` unspecified.
// The pipe is opened for identification only: the server may identify the
// client but not impersonate it.
bool SendToCrashHandlerServer(const std::wstring& pipe_name, const ClientToServerMessage& message,
                              ServerToClientMessage* reply, uint32_t timeout_ms);

}  // namespace tumbrex

#endif  // TUMBREX_UTIL_WIN_REGISTRATION_CLIENT_H_
