// dist_proc/aggregation/public/hash_bytes.h
//
// The 64-bit byte hash of the value ops. Never returns 0 or 1.

#ifndef DIST_PROC_AGGREGATION_PUBLIC_HASH_BYTES_H_
#define DIST_PROC_AGGREGATION_PUBLIC_HASH_BYTES_H_

#include <cstddef>
#include <cstdint>

namespace dist_proc {
namespace aggregation {

// Hash of the `n` bytes at `data`, for n <= 32 (longer inputs hash their
// first and last 8 bytes and the MurmurHash64A of all of them, like shorter
// ones).
uint64_t HashBytes64(const void* data, size_t n);

}  // namespace aggregation
}  // namespace dist_proc

#endif  // DIST_PROC_AGGREGATION_PUBLIC_HASH_BYTES_H_
