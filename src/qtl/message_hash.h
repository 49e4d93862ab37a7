// qtl/message_hash.h
//
// Hashing and comparing protobuf messages by their deterministic serialized
// bytes, so that a message can serve as (part of) a hash-map key:
//
//   struct KeyHash {
//     size_t operator()(const Key& k) const { return qtl::MessageHashValue(k.details); }
//   };
//   struct KeyEq {
//     bool operator()(const Key& a, const Key& b) const {
//       return qtl::MessageEquals(a.details, b.details);
//     }
//   };
//
// Serialization is always deterministic (known fields in field-number order,
// map entries in key order, unknown fields last in parse order), whatever the
// process default. Equal messages hash equal within one process run, and
// `MessageEquals` is true exactly when the two serializations are identical.
// Neither function changes its arguments apart from protobuf's cached sizes,
// so concurrent calls on one message are as safe as concurrent serialization.

#ifndef QTL_MESSAGE_HASH_H_
#define QTL_MESSAGE_HASH_H_

#include <cstdint>

#include "google/protobuf/io/zero_copy_stream.h"
#include "google/protobuf/message_lite.h"

namespace qtl {

// Returns a 64-bit hash of the deterministic serialization of `message`,
// seeded with Abseil's per-process hash seed. Uses no heap memory: messages
// above 1024 bytes are hashed in 1024-byte pieces while they are serialized.
uint64_t MessageHashValue(const google::protobuf::MessageLite& message);

// Returns true when `a` and `b` have byte-identical deterministic
// serializations. Messages of different serialized sizes are unequal without
// being serialized; otherwise only `a` is materialised (on the stack up to 512
// bytes) and `b` is compared chunk by chunk while it is serialized.
bool MessageEquals(const google::protobuf::MessageLite& a,
                   const google::protobuf::MessageLite& b);

// Serializes `message` into `stream` deterministically, with aliasing when
// the stream allows it. Returns true when no write failed. The message's
// cached sizes must be current (call ByteSizeLong() first).
bool SerializeToStream(const google::protobuf::MessageLite& message,
                       google::protobuf::io::ZeroCopyOutputStream* stream);

}  // namespace qtl

#endif  // QTL_MESSAGE_HASH_H_
