// dist_proc/aggregation/public/ops.cc

#include "dist_proc/aggregation/public/ops.h"

#include "dist_proc/aggregation/proto/aggregator.pb.h"
#include "dist_proc/aggregation/public/hash_bytes.h"
#include "util/coding/varint.h"

namespace dist_proc {
namespace aggregation {

// The cast keeps the bit pattern, so -1 is written as 2^64 - 1 and takes ten bytes of seven bits
// each.
void DefaultOps<int64_t>::AppendToString(const int64_t& value,
                                         std::string* out) const {
  util::Varint::Append64(out, static_cast<uint64_t>(value));
}

// Writes the same varint as AppendToString, so DecodeFromBytes reads the output of either.
void DefaultOps<int64_t>::EncodeToStream(
    const int64_t& value, google::protobuf::io::CodedOutputStream* stream) const {
  stream->WriteVarint64(static_cast<uint64_t>(value));
}

int DefaultOps<int64_t>::DecodeFromBytes(absl::Span<const char> bytes,
                                         int64_t* value) const {
  // Parsing into a local leaves *value untouched when the input is malformed. Bytes after the
  // varint are not an error; the returned length tells the caller where they start.
  uint64_t v;
  const char* end = util::Varint::Parse64WithLimit(
      bytes.data(), bytes.data() + bytes.size(), &v);
  if (end == nullptr) return -1;
  *value = static_cast<int64_t>(v);
  return static_cast<int>(end - bytes.data());
}

uint64_t DefaultOps<int64_t>::Hash(const int64_t& value) const {
  unsigned char bytes[8];
  const uint64_t v = static_cast<uint64_t>(value);
  // Laying the bytes out lowest first gives the same hash on hosts of either byte order.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
  return HashBytes64(bytes, sizeof(bytes));
}

void DefaultOps<int64_t>::GetValueTypeId(int32_t* id) const {
  *id = DefaultOpsType::INT64;
}

}  // namespace aggregation
}  // namespace dist_proc
