/*
 * Checks the mapping from error numbers to statuses with one table of cases. The rows cover
 * success, cancellation and the four failure texts, including entries from both lookup tables and
 * codes that are in neither.
 */
#include "ferrun/net/windows/wininet_status.h"

#include "gtest/gtest.h"

namespace ferrun {
namespace net {
namespace {

TEST(WininetStatusTest, MapsErrorCodesByKind) {
  const struct {
    uint32_t error;
    int32_t type;
    int32_t code;
    const char* description;
  } kCases[] = {
      {0, RequestStatus::kHttpStatus, 200, ""},
      {12017, RequestStatus::kNoHttpStatus, RequestStatus::kCancelled, ""},
      {122, RequestStatus::kNoHttpStatus, RequestStatus::kFailed, "Status_URLTooLong: 122"},
      {6, RequestStatus::kNoHttpStatus, RequestStatus::kFailed, "Status_Inval: 6"},
      {12005, RequestStatus::kNoHttpStatus, RequestStatus::kFailed, "Status_Inval: 12005"},
      {12167, RequestStatus::kNoHttpStatus, RequestStatus::kFailed, "Status_Inval: 12167"},
      {12045, RequestStatus::kNoHttpStatus, RequestStatus::kFailed,
       "Status_ConnectFailed or Status_Inval: 12045"},
      {12157, RequestStatus::kNoHttpStatus, RequestStatus::kFailed,
       "Status_ConnectFailed or Status_Inval: 12157"},
      {12029, RequestStatus::kNoHttpStatus, RequestStatus::kFailed, "Status_ConnectFailed: 12029"},
      {5, RequestStatus::kNoHttpStatus, RequestStatus::kFailed, "Status_ConnectFailed: 5"},
  };
  for (const auto& c : kCases) {
    // The error number is streamed into each expectation, so a failure shows which row broke.
    RequestStatus status = StatusFromWininetError(c.error);
    EXPECT_EQ(status.type, c.type) << c.error;
    EXPECT_EQ(status.code, c.code) << c.error;
    EXPECT_EQ(status.description, c.description) << c.error;
    // Success and cancellation must leave the system error at 0; the other rows must keep the
    // original number, such as 122.
    EXPECT_EQ(status.system_error, c.type == RequestStatus::kHttpStatus || c.error == 12017
                                       ? 0
                                       : static_cast<int32_t>(c.error));
  }
}

}  // namespace
}  // namespace net
}  // namespace ferrun
