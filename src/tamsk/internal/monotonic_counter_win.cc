// tamsk/internal/monotonic_counter_win.cc
//
// The monotonic counter on Windows: the performance counter.

#include <windows.h>

#include "tamsk/internal/monotonic_counter.h"

namespace tamsk {
namespace internal {

int64_t ReadMonotonicCounter() {
  LARGE_INTEGER value;
  QueryPerformanceCounter(&value);
  return value.QuadPart;
}

int64_t ReadMonotonicFrequency() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}

}  // namespace internal
}  // namespace tamsk
