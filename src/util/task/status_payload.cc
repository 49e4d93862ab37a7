// util/task/status_payload.cc

#include "util/task/status_payload.h"

#include <memory>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "google/protobuf/text_format.h"
#include "dist_proc/aggregation/proto/message_set.pb.h"
#include "util/coding/varint.h"
#include "util/task/source_location.h"

namespace util {

const absl::string_view kErrorSpacePayloadTypeUrl = "type.quenby.com/util.ErrorSpacePayload";
const absl::string_view kMessageSetPayloadTypeUrl = "type.quenby.com/util.MessageSetPayload";

namespace {

// A tag is the field number shifted left by three plus the wire type: (1 << 3) | 0 = 0x08 for the
// varint code, (2 << 3) | 2 = 0x12 for the length-delimited name.
constexpr char kCodeTag = 0x08;
constexpr char kSpaceTag = 0x12;
constexpr size_t kLocalBufferSize = 128;

// Reads a varint of at most five bytes whose fifth byte is below 16.
bool ReadVarint32(const std::string& bytes, size_t* pos, uint32_t* value) {
  uint32_t result = 0;
  for (int i = 0; i < 5; ++i) {
    if (*pos >= bytes.size()) return false;
    const uint8_t byte = static_cast<uint8_t>(bytes[(*pos)++]);
    // Four bytes give 28 bits, so the fifth may add only four more; 16 or above would overflow 32
    // bits or announce a sixth byte.
    if (i == 4 && byte >= 16) return false;
    // Groups come lowest first: AC 02 gives 0x2c + (2 << 7) = 44 + 256 = 300.
    result |= static_cast<uint32_t>(byte & 0x7f) << (7 * i);
    if ((byte & 0x80) == 0) {
      *value = result;
      return true;
    }
  }
  return false;
}

}  // namespace

void AttachErrorSpacePayload(const ErrorSpace* space, int32_t code, absl::Status* status) {
  if (space == GenericErrorSpace()) return;
  const absl::string_view name = space->SpaceName();
  // An upper bound, with both varints at their longest; the exact length is known only after
  // encoding.
  const size_t size = 2 + 2 * Varint::kMax32 + name.size();
  char local[kLocalBufferSize];
  // Declared outside the `if` so that a heap buffer lives until the Cord has copied the bytes.
  std::unique_ptr<char[]> heap;
  char* buffer = local;
  if (size > kLocalBufferSize) {
    heap = std::make_unique<char[]>(size);
    buffer = heap.get();
  }
  char* p = buffer;
  *p++ = kCodeTag;
  // The cast keeps the bit pattern: -1 becomes 0xffffffff and is written as FF FF FF FF 0F. The
  // parser casts back.
  p = Varint::Encode32(p, static_cast<uint32_t>(code));
  *p++ = kSpaceTag;
  p = Varint::Encode32(p, static_cast<uint32_t>(name.size()));
  name.copy(p, name.size());
  p += name.size();
  // Abseil ignores payloads set on an OK status, so an OK `*status` stays as it was.
  status->SetPayload(kErrorSpacePayloadTypeUrl,
                     absl::Cord(absl::string_view(buffer, static_cast<size_t>(p - buffer))));
}

absl::optional<ParsedErrorSpacePayload> ParseErrorSpacePayload(const absl::Cord& payload) {
  const std::string bytes(payload);
  ParsedErrorSpacePayload parsed;
  bool has_space = false;
  size_t pos = 0;
  while (pos < bytes.size()) {
    const char tag = bytes[pos++];
    uint32_t value = 0;
    // Both known fields have a varint after the tag, either the code or the name's length, so it
    // is read before the tag is checked.
    if (!ReadVarint32(bytes, &pos, &value)) return absl::nullopt;
    if (tag == kCodeTag) {
      parsed.code = static_cast<int32_t>(value);
    } else if (tag == kSpaceTag) {
      // `pos` is at most the size here, so the subtraction cannot wrap, while `pos + value` might
      // where size_t has 32 bits.
      if (value > bytes.size() - pos) return absl::nullopt;
      parsed.space = bytes.substr(pos, value);
      pos += value;
      has_space = true;
    } else {
      return absl::nullopt;
    }
  }
  // The flag tells a missing name from an empty one: 12 00 is accepted with an empty `space`.
  if (!has_space) return absl::nullopt;
  return parsed;
}

absl::optional<std::string> FormatStatusPayload(absl::string_view type_url,
                                                const absl::Cord& payload) {
  if (type_url == kErrorSpacePayloadTypeUrl) {
    absl::optional<ParsedErrorSpacePayload> parsed = ParseErrorSpacePayload(payload);
    if (!parsed.has_value()) return absl::nullopt;
    const ErrorSpace* space = FindErrorSpace(parsed->space);
    if (space == nullptr) space = UnknownErrorSpace();
    return absl::StrCat(space->SpaceName(), "::", space->String(parsed->code));
  }
  if (type_url == kMessageSetPayloadTypeUrl) {
    proto2::bridge::MessageSet message_set;
    // Partial parsing lets a message with missing required fields still print.
    if (!message_set.ParsePartialFromString(std::string(payload))) return absl::nullopt;
    google::protobuf::TextFormat::Printer printer;
    printer.SetSingleLineMode(true);
    std::string text;
    printer.PrintToString(message_set, &text);
    // Single-line mode leaves a space after the last field.
    if (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  if (type_url == kSourceLocationTraceTypeUrl) {
    return absl::StrJoin(absl::StrSplit(std::string(payload), '\n'), ", ");
  }
  return absl::nullopt;
}

}  // namespace util
