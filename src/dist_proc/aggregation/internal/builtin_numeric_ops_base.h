// dist_proc/aggregation/internal/builtin_numeric_ops_base.h
//
// The parts of the value ops that are the same for every built-in numeric
// type. Integer arithmetic is done in the unsigned type, so it wraps.

#ifndef DIST_PROC_AGGREGATION_INTERNAL_BUILTIN_NUMERIC_OPS_BASE_H_
#define DIST_PROC_AGGREGATION_INTERNAL_BUILTIN_NUMERIC_OPS_BASE_H_

#include <type_traits>

namespace dist_proc {
namespace aggregation {
namespace internal {

// `Interface` is Ops<T>; deriving from it through this template keeps the
// interface header free of the implementations.
template <typename T, typename Interface>
class BuiltInNumericOpsBase : public Interface {
 public:
  bool SupportsCopy() const override { return true; }
  void Copy(const T& src, T* dst) const override { *dst = src; }
  void Assign(const T& src, T* dst) const override { *dst = src; }
  void Release(T*) const override {}

  bool SupportsEncoding() const override { return true; }
  bool SupportsStreaming() const override { return true; }

  bool SupportsDifference() const override { return true; }
  bool SupportsSum() const override { return true; }
  void Difference(const T& a, const T& b, T* out) const override {
    *out = Wrap(Bits(b) - Bits(a));
  }
  void Sum(const T& a, const T& b, T* out) const override {
    *out = Wrap(Bits(a) + Bits(b));
  }

  bool SupportsOrdering() const override { return true; }
  bool LessThan(const T& a, const T& b) const override { return a < b; }
  bool Equal(const T& a, const T& b) const override { return a == b; }

  bool SupportsAccumulation() const override { return true; }
  void SetZero(T* value) const override { *value = T{}; }
  void AddInto(const T& value, T* acc) const override {
    *acc = Wrap(Bits(*acc) + Bits(value));
  }
  void SubtractFrom(const T& value, T* acc) const override {
    *acc = Wrap(Bits(*acc) - Bits(value));
  }

  bool SupportsScaling() const override { return true; }
  void Scale(int n, T* value) const override {
    *value = Wrap(Bits(static_cast<T>(n)) * Bits(*value));
  }
  void AddScaled(const T& value, int n, T* acc) const override {
    *acc = Wrap(Bits(*acc) + Bits(static_cast<T>(n)) * Bits(value));
  }

  bool SupportsHashing() const override { return true; }
  int SizeOf() const override { return sizeof(T); }
  bool HoldsExternalStorage() const override { return false; }

 private:
  using Unsigned = typename std::conditional<std::is_integral<T>::value,
                                             std::make_unsigned<T>,
                                             std::common_type<T>>::type::type;
  static Unsigned Bits(T v) { return static_cast<Unsigned>(v); }
  static T Wrap(Unsigned v) { return static_cast<T>(v); }
};

}  // namespace internal
}  // namespace aggregation
}  // namespace dist_proc

#endif  // DIST_PROC_AGGREGATION_INTERNAL_BUILTIN_NUMERIC_OPS_BASE_H_
