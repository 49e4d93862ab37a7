// tumbrex/util/win/initial_client_data_win.cc

#include "tumbrex/util/win/initial_client_data.h"

#include <intrin.h>

#include "mini_sorrelite/base/string_printf.h"

namespace tumbrex {

// Only copies the values: no handle is duplicated here or closed later, so the caller has to keep
// the handles open for as long as the handler program may need them.
InitialClientData::InitialClientData(HANDLE crash_request_event, HANDLE dump_request_event,
                                     HANDLE dump_done_event, HANDLE first_pipe_instance,
                                     HANDLE client_process, uint64_t crash_exception_info_address,
                                     uint64_t non_crash_exception_info_address,
                                     uint64_t debug_critical_section_address)
    : crash_request_event_(crash_request_event),
      dump_request_event_(dump_request_event),
      dump_done_event_(dump_done_event),
      first_pipe_instance_(first_pipe_instance),
      client_process_(client_process),
      crash_exception_info_address_(crash_exception_info_address),
      non_crash_exception_info_address_(non_crash_exception_info_address),
      debug_critical_section_address_(debug_critical_section_address),
      is_valid_(true) {}

// The arguments must follow the order and widths of the format: five for %x, then three for %llx.
// The casts give each the exact type its conversion expects, as a HANDLE is wider than an unsigned
// int on 64-bit Windows.
std::string InitialClientData::ToString() const {
  return base::FormatToString(
      kInitialClientDataFormat, static_cast<unsigned int>(HandleToInt(crash_request_event_)),
      static_cast<unsigned int>(HandleToInt(dump_request_event_)),
      static_cast<unsigned int>(HandleToInt(dump_done_event_)),
      static_cast<unsigned int>(HandleToInt(first_pipe_instance_)),
      static_cast<unsigned int>(HandleToInt(client_process_)),
      static_cast<unsigned long long>(crash_exception_info_address_),
      static_cast<unsigned long long>(non_crash_exception_info_address_),
      static_cast<unsigned long long>(debug_critical_section_address_));
}

int32_t HandleToInt(HANDLE handle) {
  const intptr_t value = reinterpret_cast<intptr_t>(handle);
  const int32_t low = static_cast<int32_t>(value);
  // Widening the low half again must give the same value. On 64-bit Windows 0x80000000 fails: its
  // low half is negative and widens to 0xFFFFFFFF80000000.
  if (static_cast<intptr_t>(low) != value) __debugbreak();
  return low;
}

HANDLE IntToHandle(int32_t value) {
  // Widening through intptr_t copies the sign bit into the upper half, so -2 becomes
  // 0xFFFFFFFFFFFFFFFE on 64-bit Windows.
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(value));
}

}  // namespace tumbrex
