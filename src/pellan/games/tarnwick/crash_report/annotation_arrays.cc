// pellan/games/tarnwick/crash_report/annotation_arrays.cc

#include "pellan/games/tarnwick/crash_report/annotation_arrays.h"

#include <cstring>
#include <string>

namespace crash_reporter {
namespace {

// Copies a map into two parallel arrays of C strings, with every block coming from the caller's
// allocator. The arrays are allocated first, then filled pair by pair; a null stops the work and
// everything obtained so far is released, so the caller gets either both complete arrays or two
// nulls.
char* CopyText(const std::string& text, const BlockAllocator& allocator) {
  char* copy = static_cast<char*>(allocator.allocate(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Frees the first `count` strings of `array` (null entries are skipped) and
// the array itself.
void FreeArray(char** array, size_t count, const BlockAllocator& allocator) {
  if (array == nullptr) return;
  for (size_t i = 0; i < count; ++i) {
    if (array[i] != nullptr) allocator.free(array[i]);
  }
  allocator.free(array);
}

}  // namespace

bool CopyAnnotationArrays(const AnnotationMap& annotations, const BlockAllocator& allocator,
                          char*** keys, char*** values) {
  const size_t count = annotations.size();
  char** key_array = static_cast<char**>(allocator.allocate(count * sizeof(char*)));
  char** value_array = static_cast<char**>(allocator.allocate(count * sizeof(char*)));
  size_t filled = 0;
  bool ok = key_array != nullptr && value_array != nullptr;
  if (ok) {
    for (const auto& [key, value] : annotations) {
      key_array[filled] = CopyText(key, allocator);
      value_array[filled] = CopyText(value, allocator);
      // Counted before the null check, so cleanup covers the failing pair: if the third value
      // fails, `filled` is 3, the third key is freed and the null value is skipped.
      ++filled;
      if (key_array[filled - 1] == nullptr || value_array[filled - 1] == nullptr) {
        ok = false;
        break;
      }
    }
  }
  if (!ok) {
    // Slots from `filled` on are uninitialized and must not be read.
    FreeArray(key_array, filled, allocator);
    FreeArray(value_array, filled, allocator);
    key_array = nullptr;
    value_array = nullptr;
  }
  *keys = key_array;
  *values = value_array;
  return ok;
}

}  // namespace crash_reporter
