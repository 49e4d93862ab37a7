// tumbrex/util/win/registration_client_win.cc

#include "tumbrex/util/win/registration_client.h"

#include <windows.h>

#include "mini_sorrelite/base/logging.h"
#include "tumbrex/util/win/scoped_handle.h"

namespace tumbrex {
namespace {

// Milliseconds left until `deadline` (a GetTickCount64 value), 0 when past.
DWORD Remaining(ULONGLONG deadline) {
  // The clock is read once, so the value compared is the value subtracted and the unsigned
  // difference cannot wrap. It fits a DWORD because the deadline lies at most a 32-bit timeout
  // ahead.
  const ULONGLONG now = GetTickCount64();
  return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

}  // namespace

bool SendToCrashHandlerServer(const std::wstring& pipe_name, const ClientToServerMessage& message,
                              ServerToClientMessage* reply, uint32_t timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  ScopedFileHANDLE pipe;
  // WaitNamedPipe only reports that an instance became free; another client can take it before the
  // next open, so the open is retried against the same deadline.
  for (;;) {
    pipe.reset(CreateFileW(pipe_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING,
                           SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION | FILE_FLAG_OVERLAPPED,
                           nullptr));
    if (pipe.is_valid()) break;
    if (GetLastError() != ERROR_PIPE_BUSY) {
      PLOG(ERROR) << "CreateFile";
      return false;
    }
    const DWORD remaining = Remaining(deadline);
    // Zero must not reach WaitNamedPipe, which takes it as the pipe's default timeout.
    if (remaining == 0) {
      LOG(ERROR) << "WaitNamedPipe: timed out";
      return false;
    }
    if (!WaitNamedPipeW(pipe_name.c_str(), remaining)) {
      PLOG(ERROR) << "WaitNamedPipe";
      return false;
    }
  }

  // A client handle starts in byte mode, and TransactNamedPipe needs message mode.
  DWORD mode = PIPE_READMODE_MESSAGE;
  if (!SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr)) {
    PLOG(ERROR) << "SetNamedPipeHandleState";
    return false;
  }

  // Manual reset, so a completion stays visible to both waits below.
  ScopedKernelHANDLE done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!done.is_valid()) {
    PLOG(ERROR) << "CreateEvent";
    return false;
  }
  OVERLAPPED overlapped = {};
  overlapped.hEvent = done.get();
  // The reply is read into a buffer of our own, so a failed exchange leaves
  // the caller's untouched and nothing beyond 12 bytes is ever read.
  ServerToClientMessage received = {};
  DWORD bytes_read = 0;
  if (!TransactNamedPipe(pipe.get(), const_cast<ClientToServerMessage*>(&message), sizeof(message),
                         &received, sizeof(received), &bytes_read, &overlapped)) {
    if (GetLastError() != ERROR_IO_PENDING) {
      PLOG(ERROR) << "TransactNamedPipe";
      return false;
    }
    if (WaitForSingleObject(done.get(), Remaining(deadline)) != WAIT_OBJECT_0) {
      // CancelIo only requests the cancellation. The waiting GetOverlappedResult keeps this frame
      // alive until the system has stopped using `overlapped` and `received`. An exchange that
      // completes in between still counts as timed out.
      CancelIo(pipe.get());
      GetOverlappedResult(pipe.get(), &overlapped, &bytes_read, TRUE);
      LOG(ERROR) << "TransactNamedPipe: timed out";
      return false;
    }
    if (!GetOverlappedResult(pipe.get(), &overlapped, &bytes_read, FALSE)) {
      PLOG(ERROR) << "TransactNamedPipe";
      return false;
    }
  }
  // A shorter message counts as success for the system, so its size is checked here; a longer one
  // has already failed above.
  if (bytes_read != sizeof(received)) {
    LOG(ERROR) << "TransactNamedPipe: expected " << sizeof(received) << ", observed " << bytes_read;
    return false;
  }
  *reply = received;
  return true;
}

}  // namespace tumbrex
