// pellan/games/tarnwick/logging/delegate/caller_input.h
//
// What the exported functions make of their callers' raw arguments: texts
// that may be null, serialized messages given as a pointer and a length, and
// the enum names of the invariant setters.

#ifndef PELLAN_GAMES_TARNWICK_LOGGING_DELEGATE_CALLER_INPUT_H_
#define PELLAN_GAMES_TARNWICK_LOGGING_DELEGATE_CALLER_INPUT_H_

#include <cstdint>
#include <optional>
#include <string>

#include "google/protobuf/message_lite.h"
#include "pellan/games/tarnwick/logging/schema_types.h"

namespace tarnwick {
namespace logging {
namespace delegate {

// The text at `text`; empty for a null pointer.
std::string TextOrEmpty(const char* text);

// Parses `length` bytes at `bytes` into `message` (cleared first). A negative
// length, or a null pointer with a positive length, counts as bytes that do
// not parse and is never read. Missing required fields fail too. Logs
// nothing.
bool ParseSerialized(const void* bytes, int32_t length, google::protobuf::MessageLite* message);

// `RecordDetails` parsed from the bytes, or absent when they do not parse.
std::optional<RecordDetails> ParseDetails(const void* bytes, int32_t length);

// `RecordDetails` whose only field is `package_details` with `package_name`.
RecordDetails PackageNameDetails(const char* package_name);
// As above, with `version_string` and `version_code` too.
RecordDetails PackageDetails(const char* package_name, const char* version_string,
                             int32_t version_code);

// Enum values by their exact (case-sensitive) names in the record schema; 0
// for a name that is not one of them. The disk interface also takes "1394"
// for TYPE_1394.
int DiskInterfaceTypeFromName(const std::string& name);
int HypervisorTypeFromName(const std::string& name);
int GraphicsApiTypeFromName(const std::string& name);

}  // namespace delegate
}  // namespace logging
}  // namespace tarnwick

#endif  // PELLAN_GAMES_TARNWICK_LOGGING_DELEGATE_CALLER_INPUT_H_
