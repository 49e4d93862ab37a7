// dist_proc/aggregation/internal/level_capacity.h
//
// Capacities of the KLL compactor levels: the level at depth d (the top
// level has depth 0) holds ceil(k * (2/3)^d) items; below 3 it is no
// compactor.

#ifndef DIST_PROC_AGGREGATION_INTERNAL_LEVEL_CAPACITY_H_
#define DIST_PROC_AGGREGATION_INTERNAL_LEVEL_CAPACITY_H_

#include <cstdint>

namespace dist_proc {
namespace aggregation {
namespace internal {

// Smallest capacity of a compactor level.
inline constexpr int32_t kMinCompactorCapacity = 3;

// (2/3)^depth in double precision, by table and squaring; depth >= 0.
double TwoThirdsPower(int depth);

// ceil(k * (2/3)^depth) truncated to int32, or 0 when that is below 3.
int32_t LevelCapacity(int32_t k, int depth);

}  // namespace internal
}  // namespace aggregation
}  // namespace dist_proc

#endif  // DIST_PROC_AGGREGATION_INTERNAL_LEVEL_CAPACITY_H_
