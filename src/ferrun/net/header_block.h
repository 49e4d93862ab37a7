// header_block.h: the request header block as it is handed to the system.

#ifndef FERRUN_NET_HEADER_BLOCK_H_
#define FERRUN_NET_HEADER_BLOCK_H_

#include <string>

#include "ferrun/net/http_request.h"

namespace ferrun {
namespace net {

// "name: value\r\n" for each header in map order. When the map has the key
// "Cookie" (exactly), the block starts with "Cookie: flush\r\n", so that the
// system's stored cookies are not sent along with the caller's.
std::string BuildHeaderBlock(const HeaderMap& headers);

}  // namespace net
}  // namespace ferrun

#endif  // FERRUN_NET_HEADER_BLOCK_H_
