// tumbrex/util/net/internal/chunked_encoding.h
//
// The framing of one chunk of an HTTP/1.1 chunked body.

#ifndef TUMBREX_UTIL_NET_INTERNAL_CHUNKED_ENCODING_H_
#define TUMBREX_UTIL_NET_INTERNAL_CHUNKED_ENCODING_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tumbrex {
namespace internal {

// Replaces `*chunk` with `data` framed as one chunk: its size in lower-case
// hexadecimal without leading zeros, CR LF, the bytes, CR LF. Empty `data`
// gives the last chunk, "0\r\n\r\n".
void FrameChunk(std::string_view data, std::string* chunk);

}  // namespace internal
}  // namespace tumbrex

#endif  // TUMBREX_UTIL_NET_INTERNAL_CHUNKED_ENCODING_H_
