// util/task/status.h
//
// Statuses in error spaces. A status outside the generic space carries an
// `ErrorSpacePayload` (status_payload.h) naming its space and the code in it;
// its canonical code is the space's mapping of that code.
//
//   absl::Status s = util::MakeErrorSpaceStatus(util::PosixErrorSpace(), ENOENT,
//                                               "open failed");
//   util::ErrorSpaceRef ref = util::GetErrorSpaceAndCode(s);
//   // ref.space_name == "util::PosixErrorSpace", ref.code == ENOENT
//
// The flag `util_status_save_stack_trace` switches on recording the stack of
// the point of error in statuses made here, under the payload type URL
// `kStatusStackTraceTypeUrl`.

#ifndef UTIL_TASK_STATUS_H_
#define UTIL_TASK_STATUS_H_

#include <cstdint>
#include <string>

#include "absl/flags/declare.h"
#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "absl/types/optional.h"
#include "util/task/error_space.h"

ABSL_DECLARE_FLAG(bool, util_status_save_stack_trace);

namespace util {

// Payload type URL of the stack trace recorded at the point of error.
extern const absl::string_view kStatusStackTraceTypeUrl;

// A status's space and the code in it. `space` is set for a status in the
// generic space; otherwise `space` is null and `space_name` names the space
// as the payload gives it (it may be unregistered).
struct ErrorSpaceRef {
  const ErrorSpace* space = nullptr;
  std::string space_name;
  int32_t code = 0;
};

// Returns the space and code of `status`. A status without a valid
// error-space payload is in the generic space with its own status code.
ErrorSpaceRef GetErrorSpaceAndCode(const absl::Status& status);

// Makes a status with `code` in `space`. Code 0 gives OK and drops the
// message. In the generic space the code is the status code; in any other
// space the status gets `canonical_code` (or else the space's mapping of the
// code) and the error-space payload. A non-zero code whose canonical code
// would be OK becomes UNKNOWN, so a failure never reads as success.
absl::Status MakeErrorSpaceStatus(const ErrorSpace* space, int32_t code,
                                  absl::string_view message,
                                  absl::optional<absl::StatusCode> canonical_code = absl::nullopt);

// Rebuilds `status` with `message`, keeping its space (an unregistered name
// becomes `UnknownErrorSpace()`), its code, its canonical code, its other
// payloads, its recorded stack trace and its source-location trace. A failed
// status whose payload claims code 0 is rebuilt in the generic space with its
// own status code, so it stays a failure.
absl::Status ReplaceStatusMessage(const absl::Status& status, absl::string_view message);

// Whether statuses made here record the stack of the point of error; follows
// the flag `util_status_save_stack_trace`.
bool SaveStackTraceInStatus();

}  // namespace util

#endif  // UTIL_TASK_STATUS_H_
