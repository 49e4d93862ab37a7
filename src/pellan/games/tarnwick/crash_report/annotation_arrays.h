// pellan/games/tarnwick/crash_report/annotation_arrays.h
//
// Annotations copied into the caller-freed arrays that the export
// get_annotations hands out: an array of keys and an array of values, each
// string and each array a block of its own from the given allocator.

#ifndef PELLAN_GAMES_TARNWICK_CRASH_REPORT_ANNOTATION_ARRAYS_H_
#define PELLAN_GAMES_TARNWICK_CRASH_REPORT_ANNOTATION_ARRAYS_H_

#include <cstddef>
#include <cstdint>

#include "pellan/games/tarnwick/crash_report/annotation_map.h"

namespace crash_reporter {

// A block allocator and its matching release (CoTaskMemAlloc and
// CoTaskMemFree for the export). The allocator returns null on failure.
struct BlockAllocator {
  void* (*allocate)(size_t size);
  void (*free)(void* block);
};

// Stores in `*keys` and `*values` two arrays of annotations.size() string
// pointers (an empty map still gets two blocks) holding each entry's key
// and value, NUL-terminated, at the same index, in the map's iteration
// order, and returns true. When any allocation fails, frees every block
// allocated so far, sets both outputs to null and returns false.
bool CopyAnnotationArrays(const AnnotationMap& annotations, const BlockAllocator& allocator,
                          char*** keys, char*** values);

}  // namespace crash_reporter

#endif  // PELLAN_GAMES_TARNWICK_CRASH_REPORT_ANNOTATION_ARRAYS_H_
