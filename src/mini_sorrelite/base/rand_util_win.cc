// mini_sorrelite/base/rand_util_win.cc

#include "mini_sorrelite/base/rand_util.h"

#include <windows.h>
// ntsecapi.h declares RtlGenRandom, exported by advapi32 as SystemFunction036.
#include <ntsecapi.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "mini_sorrelite/base/logging.h"

namespace base {

void RandBytes(void* buffer, size_t size) {
  char* output = static_cast<char*>(buffer);
  while (size > 0) {
    // RtlGenRandom takes a 32-bit length, so larger buffers are filled in several chunks.
    const ULONG chunk = static_cast<ULONG>(std::min<size_t>(size, 0xFFFFFFFF));
    const bool success = RtlGenRandom(output, chunk) != FALSE;
    CHECK(success);
    output += chunk;
    size -= chunk;
  }
}

int RandomInRange(int min, int max) {
  CHECK_LE(min, max);
  // Computed in 64 bits because the full int range has 2^32 values, which int cannot hold.
  const uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(max) - min + 1);
  // Values above the last whole multiple of `range` are redrawn, as they would favour small
  // remainders. For a range of 10 the limit ends in ...609, so the six values ...610 to ...615 are
  // rejected.
  const uint64_t limit = std::numeric_limits<uint64_t>::max() / range * range - 1;
  uint64_t value;
  do {
    RandBytes(&value, sizeof(value));
  } while (value > limit);
  return static_cast<int>(min + static_cast<int64_t>(value % range));
}

}  // namespace base
