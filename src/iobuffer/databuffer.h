// iobuffer/databuffer.h
//
// Flags of the data buffers: when small blocks are copied rather than
// shared, and the memory manager's hot/cold hint for block memory.

#ifndef IOBUFFER_DATABUFFER_H_
#define IOBUFFER_DATABUFFER_H_

#include <cstdint>
#include <string>

#include "absl/flags/declare.h"
#include "absl/strings/string_view.h"

namespace iobuffer {

// A one-byte hint to the memory manager, from 0 (cold) to 255 (hot).
struct HotColdHint {
  uint8_t value = 255;
};

// Flag text: a decimal number from 0 to 255.
bool AbslParseFlag(absl::string_view text, HotColdHint* hint, std::string* error);
std::string AbslUnparseFlag(HotColdHint hint);

}  // namespace iobuffer

extern int64_t FLAGS_databuffer_copy_threshold_percent;
ABSL_DECLARE_FLAG(iobuffer::HotColdHint, databuffer_hotcold_hint);

#endif  // IOBUFFER_DATABUFFER_H_
