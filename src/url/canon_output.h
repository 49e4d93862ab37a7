// canon_output.h: growable output buffers that canonicalizers append to.
//
// `CanonOutputT<T>` is a buffer of units (char for 8-bit text, char16_t for
// UTF-16) with a length and a capacity. Appending grows the buffer by
// doubling; growth stops at 2^30 units. A unit that cannot be stored is
// dropped and the buffer remembers that it overflowed, so that a
// canonicalizer can report the URL invalid instead of truncated.
//
// `RawCanonOutputT<T, N>` starts with N units inline and moves to the heap
// only when it grows. `StdStringCanonOutput` writes into a caller's
// std::string, which holds the text only after `Finish`.

#ifndef URL_CANON_OUTPUT_H_
#define URL_CANON_OUTPUT_H_

#include <cstring>
#include <new>
#include <string>

namespace url {

template <typename T>
class CanonOutputT {
 public:
  // Capacity at which growing fails.
  static constexpr int kMaxCapacity = 1 << 30;

  CanonOutputT() = default;
  CanonOutputT(const CanonOutputT&) = delete;
  CanonOutputT& operator=(const CanonOutputT&) = delete;
  virtual ~CanonOutputT() = default;

  // Makes the buffer hold exactly `n` units, keeping the first min(length, n).
  // An implementation that cannot provide the room leaves the buffer as it
  // is.
  virtual void SetCapacity(int n) = 0;

  int length() const { return length_; }
  int capacity() const { return capacity_; }
  T* data() { return buffer_; }
  const T* data() const { return buffer_; }
  T at(int i) const { return buffer_[i]; }
  void set(int i, T unit) { buffer_[i] = unit; }

  // Sets the length: back to a smaller value, or forward over units that a
  // writer filled through data() within the capacity.
  void set_length(int n) { length_ = n; }

  // True once a unit was dropped because the buffer could not grow.
  bool has_overflowed() const { return overflowed_; }

  void push_back(T unit) {
    if (length_ < capacity_ || Grow(1)) {
      buffer_[length_++] = unit;
    }
  }

  void Append(const T* units, int n) {
    if (n <= 0) return;
    if (length_ + static_cast<long long>(n) > capacity_ && !Grow(n)) return;
    std::memcpy(buffer_ + length_, units, sizeof(T) * n);
    length_ += n;
  }

 protected:
  // Grows so that `n` more units fit; false (and overflowed) when it cannot.
  bool Grow(int n) {
    const long long needed = static_cast<long long>(length_) + n;
    long long candidate = capacity_ == 0 ? 16 : capacity_;
    do {
      if (candidate >= kMaxCapacity) {
        overflowed_ = true;
        return false;
      }
      candidate *= 2;
    } while (candidate < needed);
    SetCapacity(static_cast<int>(candidate));
    if (capacity_ < needed) {
      overflowed_ = true;
      return false;
    }
    return true;
  }

  T* buffer_ = nullptr;
  int capacity_ = 0;
  int length_ = 0;

 private:
  bool overflowed_ = false;
};

// From `begin` up to `end`, appends `map(units[i])` for each unit i for
// which `take(i)` holds, stopping at the first for which it does not, exactly
// as push_back of each would. Returns where it stopped. Writes straight into
// the buffer when the units up to `end` fit without growing.
template <typename T, typename In, typename Take, typename Map>
int AppendWhile(const In* units, int begin, int end, Take take, Map map,
                CanonOutputT<T>* output) {
  int i = begin;
  if (output->capacity() - output->length() >= end - begin) {
    T* out = output->data() + output->length();
    for (; i < end && take(i); ++i) *out++ = map(units[i]);
    output->set_length(output->length() + (i - begin));
    return i;
  }
  for (; i < end && take(i); ++i) output->push_back(map(units[i]));
  return i;
}

template <typename T, int N>
class RawCanonOutputT : public CanonOutputT<T> {
 public:
  RawCanonOutputT() {
    this->buffer_ = inline_;
    this->capacity_ = N;
  }
  ~RawCanonOutputT() override {
    if (this->buffer_ != inline_) delete[] this->buffer_;
  }

  void SetCapacity(int n) override {
    T* grown = new (std::nothrow) T[n];
    if (grown == nullptr) return;
    const int keep = this->length_ < n ? this->length_ : n;
    if (keep > 0) std::memcpy(grown, this->buffer_, sizeof(T) * keep);
    if (this->buffer_ != inline_) delete[] this->buffer_;
    this->buffer_ = grown;
    this->capacity_ = n;
    if (this->length_ > n) this->length_ = n;
  }

 private:
  T inline_[N];
};

template <int N>
using RawCanonOutput = RawCanonOutputT<char, N>;
template <int N>
using RawCanonOutputW = RawCanonOutputT<char16_t, N>;

// 8-bit output appended to a caller's string.
class StdStringCanonOutput : public CanonOutputT<char> {
 public:
  // Output goes after what `str` already holds; `str` must outlive this.
  explicit StdStringCanonOutput(std::string* str);
  ~StdStringCanonOutput() override = default;

  void SetCapacity(int n) override;

  // Cuts the string to the written length. The string holds the output only
  // after this call.
  void Finish();

 private:
  std::string* str_;
};

}  // namespace url

#endif  // URL_CANON_OUTPUT_H_
