// tumbrex/util/win/loader_lock_win.cc

#include "tumbrex/util/win/loader_lock.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

namespace tumbrex {
namespace {

// x64 offsets in the thread and process environment blocks.
constexpr size_t kTebProcessEnvironmentBlock = 0x60;
constexpr size_t kTebClientIdUniqueThread = 0x48;
constexpr size_t kPebLoaderLock = 0x110;
constexpr size_t kCriticalSectionOwningThread = 0x10;

// The TEB's own address, at gs:0x30. (NtCurrentTeb() reads the same, but
// GCC 12 warns about its segment read.)
const void* CurrentTeb() {
  const void* teb;
  __asm__("movq %%gs:0x30, %0" : "=r"(teb));
  return teb;
}

template <typename T>
T ReadAt(const void* base, size_t offset) {
  T value;
  memcpy(&value, static_cast<const char*>(base) + offset, sizeof(value));
  return value;
}

}  // namespace

bool IsThreadInLoaderLock() {
  const void* teb = CurrentTeb();
  const void* peb = ReadAt<const void*>(teb, kTebProcessEnvironmentBlock);
  const void* loader_lock = ReadAt<const void*>(peb, kPebLoaderLock);
  const HANDLE owner = ReadAt<HANDLE>(loader_lock, kCriticalSectionOwningThread);
  return owner == ReadAt<HANDLE>(teb, kTebClientIdUniqueThread);
}

}  // namespace tumbrex
