// tumbrex/util/net/http_body.h
//
// `tumbrex::HttpBodySource` supplies the body of an HTTP request piece by
// piece, so a transport can stream a body it never holds whole.

#ifndef TUMBREX_UTIL_NET_HTTP_BODY_H_
#define TUMBREX_UTIL_NET_HTTP_BODY_H_

#include <cstddef>
#include <cstdint>

#include "tumbrex/util/file/file_io.h"

namespace tumbrex {

class HttpBodySource {
 public:
  virtual ~HttpBodySource() = default;

  // Places up to `max_len` further bytes of the body in `buffer`. Returns the
  // number placed, 0 at the end of the body, or -1 on error.
  virtual FileOperationResult FillBuffer(uint8_t* buffer, size_t max_len) = 0;
};

}  // namespace tumbrex

#endif  // TUMBREX_UTIL_NET_HTTP_BODY_H_
