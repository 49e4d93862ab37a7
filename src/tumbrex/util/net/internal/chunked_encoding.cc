// tumbrex/util/net/internal/chunked_encoding.cc

#include "tumbrex/util/net/internal/chunked_encoding.h"

#include "absl/strings/str_cat.h"

namespace tumbrex {
namespace internal {

void FrameChunk(std::string_view data, std::string* chunk) {
  // `data` must not view the bytes of `*chunk`, because they are discarded here before `data` is
  // read.
  chunk->clear();
  absl::StrAppend(chunk, absl::Hex(data.size()), "\r\n", absl::string_view(data.data(), data.size()),
                  "\r\n");
}

}  // namespace internal
}  // namespace tumbrex
