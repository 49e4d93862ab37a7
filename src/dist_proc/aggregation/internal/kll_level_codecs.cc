// dist_proc/aggregation/internal/kll_level_codecs.cc

#include "dist_proc/aggregation/internal/kll_level_codecs.h"

#include "absl/strings/str_format.h"
#include "dist_proc/aggregation/internal/pass_on_status.h"
#include "util/coding/varint.h"

namespace dist_proc {
namespace aggregation {
namespace internal {
namespace {

// Largest delta whose top two bits are clear, so that shifting it left by 2 to make room for the
// tag loses nothing.
constexpr uint64_t kMaxDelta = 0x3fffffffffffffffULL;
// Largest zigzag code that survives the 2-bit shift of a tag-1 unit.
constexpr uint32_t kMaxTagOneCode = 0x3fffffff;

// Interleaves signs so that small changes of either sign give small codes: 0, -1, 1, -2, 2 become
// 0, 1, 2, 3, 4. The right shift yields all ones for a negative x, which flips the bits.
uint32_t ZigZag32(int32_t x) {
  return (static_cast<uint32_t>(x) << 1) ^ static_cast<uint32_t>(x >> 31);
}

// The term ~(c & 1) + 1 is 0 for an even code and all ones for an odd one, so 4 gives 2 and 3
// gives 1 ^ 0xffffffff = -2.
int32_t UnZigZag32(uint32_t c) {
  return static_cast<int32_t>((c >> 1) ^ (~(c & 1) + 1));
}

// Decodes varint64 values until `bytes` is used up; with `diff`, each value
// after the first is added to the previous one.
bool DecodeVarints(absl::string_view bytes, bool diff,
                   std::vector<int64_t>* level) {
  level->clear();
  const char* p = bytes.data();
  const char* const limit = p + bytes.size();
  // Starting from 0 leaves the first value as stored, even with `diff`.
  uint64_t previous = 0;
  while (p < limit) {
    uint64_t v;
    p = util::Varint::Parse64WithLimit(p, limit, &v);
    if (p == nullptr) {
      level->clear();
      return false;
    }
    if (diff) {
      // Unsigned addition wraps modulo 2^64, matching the subtraction in EncodeDiffEncodedPacked,
      // so even a step from the smallest to the largest int64 is restored exactly.
      v += previous;
      previous = v;
    }
    level->push_back(static_cast<int64_t>(v));
  }
  return true;
}

absl::Status RunLengthError(const absl::FormatSpec<int64_t, int64_t>& format,
                            int64_t a, int64_t b) {
  return absl::InvalidArgumentError(absl::StrFormat(format, a, b));
}

}  // namespace

void EncodePacked(absl::Span<const int64_t> values, std::string* out) {
  out->clear();
  for (int64_t v : values) util::Varint::Append64(out, static_cast<uint64_t>(v));
}

void EncodeDiffEncodedPacked(absl::Span<const int64_t> values,
                             std::string* out) {
  out->clear();
  uint64_t previous = 0;
  for (int64_t v : values) {
    // The subtraction is done in uint64 because the difference of two int64 values may not fit
    // int64; signed overflow would be undefined.
    util::Varint::Append64(out, static_cast<uint64_t>(v) - previous);
    previous = static_cast<uint64_t>(v);
  }
}

absl::Status EncodeDeltaRunLength(absl::Span<const int64_t> values,
                                  std::string* out) {
  out->clear();
  if (values.empty()) return absl::OkStatus();
  // Because the values ascend, last - first bounds the delta between any two neighbours, so this
  // one check covers each `delta << 2` below. A single value has no delta.
  if (values.size() >= 2 &&
      static_cast<uint64_t>(values.back()) - static_cast<uint64_t>(values.front()) >
          kMaxDelta) {
    return absl::InvalidArgumentError("too-large range is unsupported");
  }
  util::Varint::Append64(out, static_cast<uint64_t>(values[0]));
  uint64_t last = static_cast<uint64_t>(values[0]);
  // The first value stands alone as a run of length 1. Further copies of it form the next run with
  // delta 0: {5, 5, 5} becomes 5, then delta 0 with length 2.
  int64_t last_length = 1;
  size_t i = 1;
  while (i < values.size()) {
    size_t j = i + 1;
    while (j < values.size() && values[j] == values[i]) ++j;
    const uint64_t value = static_cast<uint64_t>(values[i]);
    const int64_t length = static_cast<int64_t>(j - i);
    const uint64_t delta = value - last;
    const uint32_t change = ZigZag32(static_cast<int32_t>(length - last_length));
    // An unchanged length needs no length code whatever the delta, so this case is tried first.
    // Tag 1 then leaves out the delta, which must be 1, and tag 0 writes both parts.
    if (length == last_length) {
      util::Varint::Append64(out, (delta << 2) | 2);
    } else if (delta == 1 && change <= kMaxTagOneCode) {
      util::Varint::Append32(out, (change << 2) | 1);
    } else {
      util::Varint::Append64(out, delta << 2);
      util::Varint::Append32(out, change);
    }
    last = value;
    last_length = length;
    i = j;
  }
  return absl::OkStatus();
}

bool DecodePacked(absl::string_view bytes, std::vector<int64_t>* level) {
  return DecodeVarints(bytes, /*diff=*/false, level);
}

bool DecodeDiffEncodedPacked(absl::string_view bytes,
                             std::vector<int64_t>* level) {
  return DecodeVarints(bytes, /*diff=*/true, level);
}

bool DecodeNonPackable(const google::protobuf::RepeatedPtrField<std::string>& values,
                       std::vector<int64_t>* level) {
  level->clear();
  for (const std::string& element : values) {
    uint64_t v;
    const char* limit = element.data() + element.size();
    // Comparing with `limit` rejects both a failed parse, which gives null, and an element with
    // bytes left over after its varint.
    if (util::Varint::Parse64WithLimit(element.data(), limit, &v) != limit) {
      level->clear();
      return false;
    }
    level->push_back(static_cast<int64_t>(v));
  }
  return true;
}

absl::Status DecodeDeltaRunLength(absl::string_view bytes,
                                  std::vector<int64_t>* level,
                                  int64_t max_run_length, int64_t max_items) {
  level->clear();
  if (bytes.empty()) return absl::OkStatus();
  const char* const begin = bytes.data();
  const char* const limit = begin + bytes.size();
  absl::Status status;
  const char* p = begin;
  uint64_t first;
  p = util::Varint::Parse64WithLimit(p, limit, &first);
  if (p == nullptr) {
    status = absl::InvalidArgumentError("invalid varint64");
  } else if (max_items < 1) {
    // The first value has no code unit of its own, so a limit below 1 is reported as a run of
    // length 1 at position 0.
    status = RunLengthError("invalid length=%d at position=%d", 1, 0);
  } else {
    level->push_back(static_cast<int64_t>(first));
  }
  // `last` and `last_length` follow the same steps as in EncodeDeltaRunLength; each unit is
  // relative to them, so units can only be decoded in order.
  uint64_t last = first;
  int64_t last_length = 1;
  while (status.ok() && p < limit) {
    // Taken before parsing, so an error found after the second varint of a tag-0 unit still names
    // the start of the unit.
    const int64_t pos = p - begin;
    uint64_t q;
    p = util::Varint::Parse64WithLimit(p, limit, &q);
    if (p == nullptr) {
      status = absl::InvalidArgumentError("invalid varint64");
      break;
    }
    // The low two bits select the layout and the rest is its payload. For q = 17 the tag is 1 and
    // w is 4, which unzigzags to +2: after a run of length 1 comes one of length 3.
    const uint64_t tag = q & 3;
    const uint64_t w = q >> 2;
    uint64_t value;
    int64_t length;
    if (tag == 0) {
      uint32_t c;
      p = util::Varint::Parse32WithLimit(p, limit, &c);
      if (p == nullptr) {
        status = absl::InvalidArgumentError("invalid varint32");
        break;
      }
      value = last + w;
      length = last_length + UnZigZag32(c);
    } else if (tag == 1) {
      // Must precede the cast to uint32_t below, which would silently drop the high bits and
      // decode another length.
      if (w > 0xffffffffULL) {
        status = DIST_PROC_PASS_ON(absl::InvalidArgumentError(absl::StrFormat(
                     "value %d is out of bounds (position=%d)", w, pos)))
                 << " tag=" << tag;
        break;
      }
      value = last + 1;
      length = last_length + UnZigZag32(static_cast<uint32_t>(w));
    } else if (tag == 2) {
      value = last + w;
      length = last_length;
    } else {
      status = absl::InvalidArgumentError(absl::StrFormat(
          "unrecognized code unit with tag=%d at position %d", tag, pos));
      break;
    }
    // Checked before the insert, so a short input cannot grow the level past its limits. The room
    // left is found by subtraction because adding `length` to the size could overflow when
    // max_items is near the int64 maximum.
    if (length < 1 || length > max_run_length ||
        length > max_items - static_cast<int64_t>(level->size())) {
      status = RunLengthError("invalid length=%d at position=%d", length, pos);
      break;
    }
    // The sum wraps in uint64, so a delta that runs past the largest int64 shows up as a smaller
    // signed value. Equal values pass, as delta 0 is valid.
    if (static_cast<int64_t>(value) < static_cast<int64_t>(last)) {
      status = absl::InvalidArgumentError(absl::StrFormat(
          "elements not sorted starting from position=%d", pos));
      break;
    }
    level->insert(level->end(), static_cast<size_t>(length),
                  static_cast<int64_t>(value));
    last = value;
    last_length = length;
  }
  // Runs decoded before the error are dropped, so callers never see part of a level.
  if (!status.ok()) level->clear();
  return status;
}

}  // namespace internal
}  // namespace aggregation
}  // namespace dist_proc
