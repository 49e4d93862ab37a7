// iobuffer/databuffer.cc

#include "iobuffer/databuffer.h"

#include "absl/flags/flag.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "base/commandlineflags.h"

namespace iobuffer {

bool AbslParseFlag(absl::string_view text, HotColdHint* hint, std::string* error) {
  uint32_t value = 0;
  // SimpleAtoi refuses "hot", "-1" and anything too big for 32 bits. The range check must come
  // before the cast, which would turn 256 into 0. On failure *hint keeps its old value.
  if (!absl::SimpleAtoi(text, &value) || value > 255) {
    *error = "expected a number from 0 to 255";
    return false;
  }
  hint->value = static_cast<uint8_t>(value);
  return true;
}

// The byte prints as a number, so 17 gives "17", which AbslParseFlag reads back as 17.
std::string AbslUnparseFlag(HotColdHint hint) { return absl::StrCat(hint.value); }

}  // namespace iobuffer

BASE_DEFINE_V1_FLAG(int64, int64_t, databuffer_copy_threshold_percent, 75,
                    "Copy rather than share DataBufferBlocks that are using (sharing) less than "
                    "this percent of capacity.")
ABSL_RETIRED_FLAG(bool, databuffer_expensive_check, false, "Retired; accepted and ignored.");
ABSL_FLAG(iobuffer::HotColdHint, databuffer_hotcold_hint, iobuffer::HotColdHint{},
          "Hint to the memory manager whether data-buffer blocks are hot (255) or cold (0).");
