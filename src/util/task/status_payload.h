// util/task/status_payload.h
//
// The bytes of the `ErrorSpacePayload` that puts a status into an error
// space, and the printer that Abseil's status-to-text conversion consults for
// each payload. The bytes are written and read here directly, field for field
// the `util.ErrorSpacePayload` message: tag 0x08 and the code as a varint,
// tag 0x12 and the space's name with its length.

#ifndef UTIL_TASK_STATUS_PAYLOAD_H_
#define UTIL_TASK_STATUS_PAYLOAD_H_

#include <cstdint>
#include <string>

#include "absl/status/status.h"
#include "absl/strings/cord.h"
#include "absl/strings/string_view.h"
#include "absl/types/optional.h"
#include "util/task/error_space.h"

namespace util {

// Type URLs of the error-space payload and of message-set payloads.
extern const absl::string_view kErrorSpacePayloadTypeUrl;
extern const absl::string_view kMessageSetPayloadTypeUrl;

// Stores the payload of `space` and `code` in `*status`, replacing an older
// one. Does nothing for the generic space.
void AttachErrorSpacePayload(const ErrorSpace* space, int32_t code, absl::Status* status);

// A parsed error-space payload: the space's name and the code in it.
struct ParsedErrorSpacePayload {
  std::string space;
  int32_t code = 0;
};

// Parses payload bytes. Accepts only fields 1 (varint of at most five bytes,
// the fifth below 16) and 2 (length-delimited, within the bytes), with at
// least one field 2; a later field replaces an earlier one and a missing code
// reads as 0. Returns nothing for anything else.
absl::optional<ParsedErrorSpacePayload> ParseErrorSpacePayload(const absl::Cord& payload);

// Prints a payload for Abseil's status text: an error-space payload as the
// space's name, "::" and the code's text (unregistered names print through
// `UnknownErrorSpace()`); a message-set payload in single-line text format;
// a source-location trace as its entries joined by ", ". Declines (nothing)
// for other type URLs and for payloads that do not parse.
absl::optional<std::string> FormatStatusPayload(absl::string_view type_url,
                                                const absl::Cord& payload);

}  // namespace util

#endif  // UTIL_TASK_STATUS_PAYLOAD_H_
