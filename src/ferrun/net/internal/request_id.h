// request_id.h: the process-wide source of request ids.

#ifndef FERRUN_NET_INTERNAL_REQUEST_ID_H_
#define FERRUN_NET_INTERNAL_REQUEST_ID_H_

#include <atomic>
#include <cstdint>

namespace ferrun {
namespace net {
namespace internal {

// The counter shared by every manager; starts at 0.
std::atomic<uint32_t>& RequestIdCounter();

// The counter's previous value plus one, drawn again when that is 0. The
// first id is 1; 0 is never an id.
int32_t NextRequestId();

}  // namespace internal
}  // namespace net
}  // namespace ferrun

#endif  // FERRUN_NET_INTERNAL_REQUEST_ID_H_
