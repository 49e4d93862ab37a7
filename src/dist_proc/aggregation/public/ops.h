// dist_proc/aggregation/public/ops.h
//
// Value ops: stateless objects that copy, compare, combine, hash and encode
// values of one type for the aggregators. DefaultOps<int64_t> is the ops of
// 64-bit integers; its value bytes are the varint of the value reinterpreted
// as uint64 (negative values take 10 bytes). Integer arithmetic wraps.

#ifndef DIST_PROC_AGGREGATION_PUBLIC_OPS_H_
#define DIST_PROC_AGGREGATION_PUBLIC_OPS_H_

#include <cstdint>
#include <string>

#include "absl/types/span.h"
#include "dist_proc/aggregation/internal/builtin_numeric_ops_base.h"
#include "google/protobuf/io/coded_stream.h"

namespace dist_proc {
namespace aggregation {

template <typename T>
class Ops {
 public:
  virtual ~Ops() = default;

  virtual bool SupportsCopy() const = 0;
  // *dst = src.
  virtual void Copy(const T& src, T* dst) const = 0;
  virtual void Assign(const T& src, T* dst) const = 0;
  // Releases what a value holds beyond itself (nothing for numbers).
  virtual void Release(T* value) const = 0;

  virtual bool SupportsEncoding() const = 0;
  // Appends the value bytes of `value` to `out`.
  virtual void AppendToString(const T& value, std::string* out) const = 0;

  virtual bool SupportsStreaming() const = 0;
  // Writes the value bytes of `value` to `stream`.
  virtual void EncodeToStream(const T& value,
                              google::protobuf::io::CodedOutputStream* stream) const = 0;
  // Decodes one value from the front of `bytes`; returns the bytes consumed,
  // or -1 on malformed input (`value` then unchanged).
  virtual int DecodeFromBytes(absl::Span<const char> bytes, T* value) const = 0;

  virtual bool SupportsDifference() const = 0;
  virtual bool SupportsSum() const = 0;
  // *out = b - a.
  virtual void Difference(const T& a, const T& b, T* out) const = 0;
  // *out = a + b.
  virtual void Sum(const T& a, const T& b, T* out) const = 0;

  virtual bool SupportsOrdering() const = 0;
  virtual bool LessThan(const T& a, const T& b) const = 0;
  virtual bool Equal(const T& a, const T& b) const = 0;

  virtual bool SupportsAccumulation() const = 0;
  virtual void SetZero(T* value) const = 0;
  // *acc += value.
  virtual void AddInto(const T& value, T* acc) const = 0;
  // *acc -= value.
  virtual void SubtractFrom(const T& value, T* acc) const = 0;

  virtual bool SupportsScaling() const = 0;
  // *value = n * *value.
  virtual void Scale(int n, T* value) const = 0;
  // *acc += n * value.
  virtual void AddScaled(const T& value, int n, T* acc) const = 0;

  virtual bool SupportsHashing() const = 0;
  virtual uint64_t Hash(const T& value) const = 0;
  // Bytes a value takes in memory.
  virtual int SizeOf() const = 0;
  // Writes the DefaultOpsType / CustomValueType id of T.
  virtual void GetValueTypeId(int32_t* id) const = 0;
  // Whether values hold storage beyond themselves.
  virtual bool HoldsExternalStorage() const = 0;
};

// Ops of the built-in types; only int64_t is provided.
template <typename T>
class BaseDefaultOps : public internal::BuiltInNumericOpsBase<T, Ops<T>> {};

template <typename T>
class DefaultOps;

template <>
class DefaultOps<int64_t> : public BaseDefaultOps<int64_t> {
 public:
  void AppendToString(const int64_t& value, std::string* out) const override;
  void EncodeToStream(const int64_t& value,
                      google::protobuf::io::CodedOutputStream* stream) const override;
  int DecodeFromBytes(absl::Span<const char> bytes, int64_t* value) const override;
  uint64_t Hash(const int64_t& value) const override;
  void GetValueTypeId(int32_t* id) const override;
};

}  // namespace aggregation
}  // namespace dist_proc

#endif  // DIST_PROC_AGGREGATION_PUBLIC_OPS_H_
