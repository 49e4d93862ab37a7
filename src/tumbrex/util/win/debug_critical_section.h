// tumbrex/util/win/debug_critical_section.h
//
// A critical section that carries debug information, so that a process that
// knows its address can read its lock state from outside.

#ifndef TUMBREX_UTIL_WIN_DEBUG_CRITICAL_SECTION_H_
#define TUMBREX_UTIL_WIN_DEBUG_CRITICAL_SECTION_H_

#include <windows.h>

namespace tumbrex {

// Initializes `critical_section` in place: with InitializeCriticalSection up
// to Windows 7, from Windows 8 with InitializeCriticalSectionEx and
// RTL_CRITICAL_SECTION_FLAG_FORCE_DEBUG_INFO. Returns false (with an error
// line) when the latter fails or is missing. No other thread may hold or wait
// on the critical section meanwhile.
bool InitializeDebugInfoCriticalSection(CRITICAL_SECTION* critical_section);

}  // namespace tumbrex

#endif  // TUMBREX_UTIL_WIN_DEBUG_CRITICAL_SECTION_H_
