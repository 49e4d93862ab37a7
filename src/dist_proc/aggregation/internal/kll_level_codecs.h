// dist_proc/aggregation/internal/kll_level_codecs.h
//
// Byte encodings of one KLL level (its values in ascending order) inside a
// serialized sketch state. All integers are base-128 varints of the value
// reinterpreted as uint64.
//
// - packed: varint64(x0) varint64(x1) ...
// - diff-encoded packed: varint64(x0) varint64(x1 - x0) ... (wrapping).
// - delta run-length: varint64(x0), then one code unit per run of equal
//   values after x0, with d = value - previous value and p the previous run
//   length (1 for x0): tag 2 `varint64(d << 2 | 2)` for the same length,
//   tag 1 `varint32(zigzag32(u - p) << 2 | 1)` for d = 1 and a new length u,
//   tag 0 `varint64(d << 2)` `varint32(zigzag32(u - p))` otherwise.
// - non-packable: one bytes element per value (its varint64).

#ifndef DIST_PROC_AGGREGATION_INTERNAL_KLL_LEVEL_CODECS_H_
#define DIST_PROC_AGGREGATION_INTERNAL_KLL_LEVEL_CODECS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "google/protobuf/repeated_ptr_field.h"

namespace dist_proc {
namespace aggregation {
namespace internal {

// Each encoder clears `out` and writes the ascending `values` into it.
void EncodePacked(absl::Span<const int64_t> values, std::string* out);
void EncodeDiffEncodedPacked(absl::Span<const int64_t> values,
                             std::string* out);
// Fails with InvalidArgument "too-large range is unsupported" when there are
// at least 2 values and last - first (as unsigned) exceeds 2^62 - 1.
absl::Status EncodeDeltaRunLength(absl::Span<const int64_t> values,
                                  std::string* out);

// Each decoder clears `level` and fills it from `bytes`; on failure the
// level is left empty.
bool DecodePacked(absl::string_view bytes, std::vector<int64_t>* level);
bool DecodeDiffEncodedPacked(absl::string_view bytes,
                             std::vector<int64_t>* level);
// Every element must hold exactly one varint64.
bool DecodeNonPackable(const google::protobuf::RepeatedPtrField<std::string>& values,
                       std::vector<int64_t>* level);
// Each run must have a length in [1, max_run_length], and the level may hold
// at most `max_items` values in all; failures are InvalidArgument with the
// position of the offending code unit.
absl::Status DecodeDeltaRunLength(absl::string_view bytes,
                                  std::vector<int64_t>* level,
                                  int64_t max_run_length, int64_t max_items);

}  // namespace internal
}  // namespace aggregation
}  // namespace dist_proc

#endif  // DIST_PROC_AGGREGATION_INTERNAL_KLL_LEVEL_CODECS_H_
