#include "ferrun/net/internal/request_id.h"

namespace ferrun {
namespace net {
namespace internal {

std::atomic<uint32_t>& RequestIdCounter() {
  static std::atomic<uint32_t> counter{0};
  return counter;
}

int32_t NextRequestId() {
  uint32_t id;
  do {
    id = RequestIdCounter().fetch_add(1) + 1;
  } while (id == 0);
  return static_cast<int32_t>(id);
}

}  // namespace internal
}  // namespace net
}  // namespace ferrun
