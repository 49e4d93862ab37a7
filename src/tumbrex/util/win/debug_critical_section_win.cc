// tumbrex/util/win/debug_critical_section_win.cc

#include "tumbrex/util/win/debug_critical_section.h"

#include "mini_sorrelite/base/logging.h"
#include "tumbrex/util/win/get_function.h"

#ifndef RTL_CRITICAL_SECTION_FLAG_FORCE_DEBUG_INFO
// Supplies the flag when the included Windows headers do not define it.
#define RTL_CRITICAL_SECTION_FLAG_FORCE_DEBUG_INFO 0x10000000
#endif

namespace tumbrex {

bool InitializeDebugInfoCriticalSection(CRITICAL_SECTION* critical_section) {
  // The low word holds the major version in its low byte and the minor in its high byte: Windows
  // 7, version 6.1, gives 0x0106.
  const DWORD version = GetVersion();
  const DWORD major = LOBYTE(LOWORD(version));
  const DWORD minor = HIBYTE(LOWORD(version));
  if (major < 6 || (major == 6 && minor <= 1)) {
    InitializeCriticalSection(critical_section);
    return true;
  }
  // The static keeps the result of the first lookup, a null included, so later calls fail without
  // looking again.
  static const auto initialize = reinterpret_cast<decltype(&::InitializeCriticalSectionEx)>(
      GetFunction(L"kernel32.dll", "::InitializeCriticalSectionEx"));
  if (initialize == nullptr) {
    LOG(ERROR) << "InitializeCriticalSectionEx: not found";
    return false;
  }
  // The 0 is the spin count: a thread that finds the section held waits without spinning first.
  if (!initialize(critical_section, 0, RTL_CRITICAL_SECTION_FLAG_FORCE_DEBUG_INFO)) {
    PLOG(ERROR) << "InitializeCriticalSectionEx";
    return false;
  }
  return true;
}

}  // namespace tumbrex
