// tumbrex/util/win/initial_client_data.h
//
// `InitialClientData` is the registration that a client hands to a crash
// handler program it starts, as the value of "--initial-client-data=": five
// inheritable handles and three addresses in this process. Its text form is
// kInitialClientDataFormat, five 32-bit lower-case hexadecimal handle values
// and three 64-bit lower-case hexadecimal addresses, comma-separated, each
// with "0x" and without leading zeros:
//
//   0x1a4,0x1a8,0x1ac,0x1b0,0x1b4,0x7ff6a0c01230,0x7ff6a0c01240,0x7ff6a0c01250
//
// A handler program reads it back with the same format:
//
//   unsigned int h[5];
//   unsigned long long a[3];
//   sscanf(text, kInitialClientDataFormat, &h[0], &h[1], &h[2], &h[3], &h[4],
//          &a[0], &a[1], &a[2]) == 8   // then IntToHandle(h[i])

#ifndef TUMBREX_UTIL_WIN_INITIAL_CLIENT_DATA_H_
#define TUMBREX_UTIL_WIN_INITIAL_CLIENT_DATA_H_

#include <windows.h>

#include <cstdint>
#include <string>

namespace tumbrex {

inline constexpr char kInitialClientDataFormat[] =
    "0x%x,0x%x,0x%x,0x%x,0x%x,0x%llx,0x%llx,0x%llx";

class InitialClientData {
 public:
  // The handles must be inheritable, so that their values are valid in the
  // handler program. The addresses are those of the client's crash and
  // non-crash ExceptionInfoBlock and its debug critical section.
  InitialClientData(HANDLE crash_request_event, HANDLE dump_request_event,
                    HANDLE dump_done_event, HANDLE first_pipe_instance, HANDLE client_process,
                    uint64_t crash_exception_info_address,
                    uint64_t non_crash_exception_info_address,
                    uint64_t debug_critical_section_address);

  // Always true for a constructed value.
  bool IsValid() const { return is_valid_; }

  // The text form, in the order of the constructor's arguments.
  std::string ToString() const;

 private:
  HANDLE crash_request_event_;
  HANDLE dump_request_event_;
  HANDLE dump_done_event_;
  HANDLE first_pipe_instance_;
  HANDLE client_process_;
  uint64_t crash_exception_info_address_;
  uint64_t non_crash_exception_info_address_;
  uint64_t debug_critical_section_address_;
  bool is_valid_;
};

// Returns the low 32 bits of `handle`, whose value must be the sign extension
// of them (as every kernel handle and INVALID_HANDLE_VALUE is); any other
// value ends the process with a breakpoint trap.
int32_t HandleToInt(HANDLE handle);

// Sign-extends `value` to a handle: 0xFFFFFFFF gives INVALID_HANDLE_VALUE.
HANDLE IntToHandle(int32_t value);

}  // namespace tumbrex

#endif  // TUMBREX_UTIL_WIN_INITIAL_CLIENT_DATA_H_
