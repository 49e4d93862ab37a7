// tamsk/internal/monotonic_counter.h
//
// Raw access to the platform's monotonic counter and the conversion of its
// ticks to nanoseconds.

#ifndef TAMSK_INTERNAL_MONOTONIC_COUNTER_H_
#define TAMSK_INTERNAL_MONOTONIC_COUNTER_H_

#include <cstdint>

namespace tamsk {
namespace internal {

// Returns the counter's current value in ticks.
int64_t ReadMonotonicCounter();

// Returns the counter's frequency in ticks per second (positive).
int64_t ReadMonotonicFrequency();

// Converts `ticks` at `frequency` ticks per second to nanoseconds, in two
// parts so that the product does not overflow: (ticks / f) * 10^9 +
// ((ticks % f) * 10^9) / f. Requires `frequency` > 0.
inline int64_t TicksToNanoseconds(int64_t ticks, int64_t frequency) {
  constexpr int64_t kNanosPerSecond = 1000000000;
  return (ticks / frequency) * kNanosPerSecond +
         ((ticks % frequency) * kNanosPerSecond) / frequency;
}

}  // namespace internal
}  // namespace tamsk

#endif  // TAMSK_INTERNAL_MONOTONIC_COUNTER_H_
