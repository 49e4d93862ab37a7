// tumbrex/util/win/registration_messages.h
//
// The two fixed-size messages that a client process and the crash handler
// program exchange over the handler's named pipe. Both are packed and
// little-endian, with 8-byte fields at unaligned offsets; their layouts are a
// format shared with the handler program.
//
//   ClientToServerMessage message = {};
//   message.type = ClientToServerMessage::kPingRequest;
//   ServerToClientMessage reply;
//   if (SendToCrashHandlerServer(pipe_name, message, &reply, timeout_ms)) ...

#ifndef TUMBREX_UTIL_WIN_REGISTRATION_MESSAGES_H_
#define TUMBREX_UTIL_WIN_REGISTRATION_MESSAGES_H_

#include <cstddef>
#include <cstdint>

namespace tumbrex {

#pragma pack(push, 1)

// A request, 36 bytes. A ping has type kPingRequest and 32 zero bytes after
// the type; a registration has type kRegistrationRequest, version
// kRegistrationVersion and the client's process id and addresses.
struct ClientToServerMessage {
  enum Type : uint32_t {
    kRegistrationRequest = 0,
    kPingRequest = 2,
  };
  static constexpr uint32_t kRegistrationVersion = 1;

  uint32_t type;
  uint32_t version;
  // The client's process id; the handler program checks it against the
  // pipe's client.
  uint32_t client_pid;
  // Addresses, in the client, of its crash and non-crash ExceptionInfoBlock
  // and of its debug critical section.
  uint64_t crash_exception_info_address;
  uint64_t non_crash_exception_info_address;
  uint64_t debug_critical_section_address;
};

// The reply, 12 bytes: three 32-bit handle values, already valid in the
// client (the handler program duplicates its events into the client). The
// client sign-extends them to handles (IntToHandle). A ping's reply has the
// same size and is not read.
struct ServerToClientMessage {
  // The event that the client sets to ask for a crash dump.
  int32_t crash_request_event;
  // The event that the client sets to ask for a dump without a crash.
  int32_t dump_request_event;
  // The event that the handler program sets when such a dump is written.
  int32_t dump_done_event;
};

#pragma pack(pop)

static_assert(sizeof(ClientToServerMessage) == 36, "request size");
static_assert(offsetof(ClientToServerMessage, version) == 4, "request layout");
static_assert(offsetof(ClientToServerMessage, client_pid) == 8, "request layout");
static_assert(offsetof(ClientToServerMessage, crash_exception_info_address) == 12,
              "request layout");
static_assert(offsetof(ClientToServerMessage, non_crash_exception_info_address) == 20,
              "request layout");
static_assert(offsetof(ClientToServerMessage, debug_critical_section_address) == 28,
              "request layout");
static_assert(sizeof(ServerToClientMessage) == 12, "reply size");
static_assert(offsetof(ServerToClientMessage, dump_request_event) == 4, "reply layout");
static_assert(offsetof(ServerToClientMessage, dump_done_event) == 8, "reply layout");

}  // namespace tumbrex

#endif  // TUMBREX_UTIL_WIN_REGISTRATION_MESSAGES_H_
