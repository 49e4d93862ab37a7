// qtl/message_hash.cc

#include "qtl/message_hash.h"

#include <cstddef>
#include <cstring>
#include <memory>

#include "absl/hash/hash.h"
#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"

namespace qtl {
namespace {

// Size of the hashing stream's buffer: the piece size in which Abseil's
// contiguous-range hash processes long ranges, so that hashing piece by piece
// gives the same value as hashing the whole range at once.
constexpr int kHashChunk = 1024;
// Scratch space ahead of the expected bytes of a comparison.
constexpr int kCompareScratch = 512;

// Feeds everything written to it into a hash state `H`, in pieces of
// exactly kHashChunk bytes; fewer bytes stay in the buffer for the caller.
template <typename H>
class HashingOutputStream final : public google::protobuf::io::ZeroCopyOutputStream {
 public:
  HashingOutputStream(unsigned char* buffer, H* state)
      : buffer_(buffer), state_(state) {}

  bool Next(void** data, int* size) override {
    if (used_ == kHashChunk) {
      CombinePiece(buffer_);
      used_ = 0;
    }
    *data = buffer_ + used_;
    *size = kHashChunk - used_;
    used_ = kHashChunk;
    return true;
  }

  void BackUp(int count) override { used_ -= count; }

  int64_t ByteCount() const override { return hashed_; }

  bool WriteAliasedRaw(const void* data, int size) override {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    if (used_ + size < kHashChunk) {
      std::memcpy(buffer_ + used_, p, size);
      used_ += size;
      return true;
    }
    if (used_ > 0) {
      const int fill = kHashChunk - used_;
      std::memcpy(buffer_ + used_, p, fill);
      CombinePiece(buffer_);
      p += fill;
      size -= fill;
      used_ = 0;
    }
    while (size >= kHashChunk) {
      CombinePiece(p);
      p += kHashChunk;
      size -= kHashChunk;
    }
    std::memcpy(buffer_, p, size);
    used_ = size;
    return true;
  }

  bool AllowsAliasing() const override { return true; }

  // Bytes written but not yet combined; they start at the buffer's start.
  int used() const { return used_; }

 private:
  void CombinePiece(const unsigned char* piece) {
    *state_ = H::combine_contiguous(std::move(*state_), piece, kHashChunk);
    hashed_ += kHashChunk;
  }

  unsigned char* const buffer_;
  int used_ = 0;
  int64_t hashed_ = 0;
  H* const state_;
};

// The expected bytes of a comparison: `start` holds kCompareScratch bytes of
// scratch followed by the expected serialization, which ends at `end`.
// `position` is the first expected byte not yet compared.
struct ComparisonImage {
  unsigned char* start;
  unsigned char* position;
  const unsigned char* end;
};

// Compares everything written to it with the expected bytes of an image.
// Each region it hands out is the part of the image that is no longer needed
// (the scratch plus every byte already compared), so the serializer writes
// just ahead of the bytes it is compared with.
class ComparingOutputStream final
    : public google::protobuf::io::ZeroCopyOutputStream {
 public:
  explicit ComparingOutputStream(ComparisonImage* image) : image_(image) {}

  bool Next(void** data, int* size) override {
    if (!SettlePending()) return false;
    *data = image_->start;
    *size = static_cast<int>(image_->position - image_->start);
    pending_ = *size;
    return true;
  }

  void BackUp(int count) override { pending_ -= count; }

  int64_t ByteCount() const override {
    return image_->position - image_->start - kCompareScratch;
  }

  bool WriteAliasedRaw(const void* data, int size) override {
    if (!SettlePending()) return false;
    return Compare(static_cast<const unsigned char*>(data), size);
  }

  bool AllowsAliasing() const override { return true; }

  // Compares the bytes of the last region handed out that the serializer
  // kept. Returns false on a mismatch.
  bool SettlePending() {
    const int n = pending_;
    pending_ = 0;
    return Compare(image_->start, n);
  }

 private:
  bool Compare(const unsigned char* data, int size) {
    if (size > image_->end - image_->position ||
        std::memcmp(data, image_->position, size) != 0) {
      return false;
    }
    image_->position += size;
    return true;
  }

  ComparisonImage* const image_;
  int pending_ = 0;
};

// Hashes the serialized bytes of a message the way Abseil hashes one
// contiguous range of them.
struct SerializedBytes {
  const google::protobuf::MessageLite& message;

  template <typename H>
  friend H AbslHashValue(H state, const SerializedBytes& bytes) {
    const size_t size = bytes.message.ByteSizeLong();
    if (size == 0) return state;
    unsigned char buffer[kHashChunk];
    if (size <= static_cast<size_t>(kHashChunk)) {
      google::protobuf::io::ArrayOutputStream out(buffer, kHashChunk);
      SerializeToStream(bytes.message, &out);
      return H::combine_contiguous(std::move(state), buffer, size);
    }
    HashingOutputStream<H> out(buffer, &state);
    SerializeToStream(bytes.message, &out);
    if (out.used() > 0) {
      state = H::combine_contiguous(std::move(state), buffer, out.used());
    }
    return state;
  }
};

}  // namespace

bool SerializeToStream(const google::protobuf::MessageLite& message,
                       google::protobuf::io::ZeroCopyOutputStream* stream) {
  google::protobuf::io::CodedOutputStream out(stream);
  out.SetSerializationDeterministic(true);
  out.EnableAliasing(true);
  message.SerializeWithCachedSizes(&out);
  out.Trim();
  return !out.HadError();
}

uint64_t MessageHashValue(const google::protobuf::MessageLite& message) {
  return absl::Hash<SerializedBytes>{}(SerializedBytes{message});
}

bool MessageEquals(const google::protobuf::MessageLite& a,
                   const google::protobuf::MessageLite& b) {
  const size_t size = a.ByteSizeLong();
  if (size != b.ByteSizeLong()) return false;

  const size_t buffer_size = size + kCompareScratch;
  unsigned char local[kHashChunk];
  std::unique_ptr<unsigned char[]> heap;
  unsigned char* buffer = local;
  if (buffer_size > sizeof(local)) {
    heap.reset(new unsigned char[buffer_size]);
    buffer = heap.get();
  }

  {
    google::protobuf::io::ArrayOutputStream out(buffer + kCompareScratch,
                                                static_cast<int>(size));
    if (!SerializeToStream(a, &out)) return false;
  }
  ComparisonImage image{buffer, buffer + kCompareScratch, buffer + buffer_size};
  ComparingOutputStream out(&image);
  if (!SerializeToStream(b, &out)) return false;
  return out.SettlePending() && image.position == image.end;
}

}  // namespace qtl
