// mini_sorrelite/base/rand_util.h
//
// Random bytes and numbers from the system's cryptographic random generator.

#ifndef MINI_SORRELITE_BASE_RAND_UTIL_H_
#define MINI_SORRELITE_BASE_RAND_UTIL_H_

#include <cstddef>

namespace base {

// Fills `buffer` with `size` random bytes. A failure of the system's
// generator is fatal.
void RandBytes(void* buffer, size_t size);

// Returns a number drawn uniformly from [min, max]; needs min <= max.
int RandomInRange(int min, int max);

}  // namespace base

#endif  // MINI_SORRELITE_BASE_RAND_UTIL_H_
