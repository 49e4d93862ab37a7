// wininet_status.h: request statuses for WinINet error codes.

#ifndef FERRUN_NET_WINDOWS_WININET_STATUS_H_
#define FERRUN_NET_WINDOWS_WININET_STATUS_H_

#include <cstdint>

#include "ferrun/net/response_info.h"

namespace ferrun {
namespace net {

// 0 is success ({HTTP 200}), 12017 a cancellation; every other code is a
// failure whose description names its kind ("Status_URLTooLong: ",
// "Status_Inval: ", "Status_ConnectFailed or Status_Inval: " or
// "Status_ConnectFailed: ") followed by the code, with the code as the
// system error.
RequestStatus StatusFromWininetError(uint32_t error);

}  // namespace net
}  // namespace ferrun

#endif  // FERRUN_NET_WINDOWS_WININET_STATUS_H_
