/*
 * Turns a WinINet or system error number into a RequestStatus. Success and cancellation are
 * settled first, then the tables choose the text put before the number. A code found in no table
 * counts as a plain connection failure, so an unfamiliar error is still reported with its number.
 */
#include "ferrun/net/windows/wininet_status.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace ferrun {
namespace net {
namespace {

constexpr uint32_t kOperationCancelled = 12017;
constexpr uint32_t kInsufficientBuffer = 122;

// Codes reported as "Status_Inval: ". This table is searched first, so a code added to both tables
// would get this kind.
constexpr uint32_t kInvalidArgumentErrors[] = {6,     18,    259,   12005, 12006, 12008,
                                               12012, 12018, 12019, 12020, 12023, 12033,
                                               12047, 12158, 12159, 12167};

constexpr uint32_t kConnectOrInvalidErrors[] = {
    12003, 12009, 12011, 12013, 12015, 12016, 12021, 12024, 12025, 12026,
    12028, 12032, 12034, 12036, 12037, 12039, 12040, 12041, 12043, 12045,
    12046, 12048, 12049, 12053, 12157, 12163, 12165, 12169, 12170, 12171};

// N is deduced from the array, so a table can grow without a separate length to update.
template <size_t N>
bool Contains(const uint32_t (&table)[N], uint32_t error) {
  return std::find(std::begin(table), std::end(table), error) != std::end(table);
}

}  // namespace

RequestStatus StatusFromWininetError(uint32_t error) {
  if (error == 0) return RequestStatus::Http(200);
  if (error == kOperationCancelled) return RequestStatus::Cancelled();
  // The kind used when no test below matches, as for 12029 or 5.
  const char* kind = "Status_ConnectFailed: ";
  if (error == kInsufficientBuffer) {
    kind = "Status_URLTooLong: ";
  } else if (Contains(kInvalidArgumentErrors, error)) {
    kind = "Status_Inval: ";
  } else if (Contains(kConnectOrInvalidErrors, error)) {
    kind = "Status_ConnectFailed or Status_Inval: ";
  }
  return RequestStatus::Failed(kind + std::to_string(error), static_cast<int32_t>(error));
}

}  // namespace net
}  // namespace ferrun
