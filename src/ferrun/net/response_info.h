// response_info.h: the outcome of one request and what its callback receives.
//
// A `RequestStatus` of type kHttpStatus holds an HTTP status in `code`; one
// of type kNoHttpStatus holds kCancelled or kFailed. {kHttpStatus, 200} with
// an empty description is success. `ResponseInfo` adds the request id and
// the raw response header lines, shared by reference count.

#ifndef FERRUN_NET_RESPONSE_INFO_H_
#define FERRUN_NET_RESPONSE_INFO_H_

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ferrun/base/referent.h"
#include "ferrun/base/referent_ptr.h"

namespace ferrun {
namespace net {

struct RequestStatus {
  // What `code` holds.
  enum Type : int32_t { kNoHttpStatus = 0, kHttpStatus = 1 };
  // Values of `code` with kNoHttpStatus.
  enum NoHttpStatusCode : int32_t { kCancelled = 1, kFailed = 2 };

  static RequestStatus Http(int32_t code) { return {kHttpStatus, code, "", 0}; }
  static RequestStatus Cancelled() { return {kNoHttpStatus, kCancelled, "", 0}; }
  static RequestStatus Failed(std::string description, int32_t system_error) {
    return {kNoHttpStatus, kFailed, std::move(description), system_error};
  }

  // Whether this is an HTTP status from 200 to 206.
  bool IsHttpSuccess() const { return type == kHttpStatus && code >= 200 && code <= 206; }
  bool IsCancelled() const { return type == kNoHttpStatus && code == kCancelled; }

  Type type = kHttpStatus;
  int32_t code = 200;
  // Empty, or a failure text.
  std::string description;
  // The system error behind a failure, else 0.
  int32_t system_error = 0;
};

// The raw header lines of one response, the status line first.
struct SharedHeaders : public base::Referent {
  explicit SharedHeaders(std::vector<std::string> lines) : lines(std::move(lines)) {}
  std::vector<std::string> lines;
};

struct ResponseInfo {
  int32_t id = 0;
  RequestStatus::Type type = RequestStatus::kHttpStatus;
  int32_t code = 0;
  std::string description;
  int32_t system_error = 0;
  // Null when the response brought no header lines.
  base::ReferentPtr<SharedHeaders> headers;
};

// Receives the body and the response record. An empty function means that
// nobody is told about the response.
using ResponseCallback = std::function<void(std::string body, const ResponseInfo& info)>;

}  // namespace net
}  // namespace ferrun

#endif  // FERRUN_NET_RESPONSE_INFO_H_
