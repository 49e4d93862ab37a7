// pellan/games/metricsrecorder/chunked_vector.h
//
// `ChunkedVector<T>` is an append-only sequence whose elements never move:
// it grows by adding chunks (each twice the size of the previous, up to
// about 64 KiB) instead of reallocating, so appending never copies what it
// holds and a long queue costs no more per element than a short one.
// Iteration is in append order.
//
//   ChunkedVector<Item> items;
//   items.push_back(std::move(item));
//   for (const Item& i : items) ...

#ifndef PELLAN_GAMES_METRICSRECORDER_CHUNKED_VECTOR_H_
#define PELLAN_GAMES_METRICSRECORDER_CHUNKED_VECTOR_H_

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace pellan {
namespace games {
namespace metricsrecorder {

template <typename T>
class ChunkedVector {
  struct Chunk {
    T* data;
    size_t size;
    size_t capacity;
  };

  template <typename Value>
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = Value*;
    using reference = Value&;

    Iterator() = default;
    reference operator*() const { return chunk_->data[index_]; }
    pointer operator->() const { return &chunk_->data[index_]; }
    Iterator& operator++() {
      if (++index_ == chunk_->size) {
        ++chunk_;
        index_ = 0;
      }
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) {
      return a.chunk_ == b.chunk_ && a.index_ == b.index_;
    }
    friend bool operator!=(const Iterator& a, const Iterator& b) {
      return !(a == b);
    }

   private:
    friend class ChunkedVector;
    Iterator(const Chunk* chunk, size_t index) : chunk_(chunk), index_(index) {}
    const Chunk* chunk_ = nullptr;
    size_t index_ = 0;
  };

 public:
  using value_type = T;
  using iterator = Iterator<T>;
  using const_iterator = Iterator<const T>;

  ChunkedVector() = default;
  ChunkedVector(ChunkedVector&& other) noexcept
      : chunks_(std::move(other.chunks_)), size_(std::exchange(other.size_, 0)) {
    other.chunks_.clear();
  }
  ChunkedVector& operator=(ChunkedVector&& other) noexcept {
    if (this != &other) {
      Destroy();
      chunks_ = std::move(other.chunks_);
      other.chunks_.clear();
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ChunkedVector(const ChunkedVector&) = delete;
  ChunkedVector& operator=(const ChunkedVector&) = delete;
  ~ChunkedVector() { Destroy(); }

  void push_back(const T& value) { Append(value); }
  void push_back(T&& value) { Append(std::move(value)); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  iterator begin() { return iterator(chunks_.data(), 0); }
  iterator end() { return iterator(chunks_.data() + chunks_.size(), 0); }
  const_iterator begin() const { return const_iterator(chunks_.data(), 0); }
  const_iterator end() const {
    return const_iterator(chunks_.data() + chunks_.size(), 0);
  }

 private:
  static constexpr size_t kFirstChunk = 8;
  static constexpr size_t kLargestChunk =
      sizeof(T) >= 65536 ? 1 : 65536 / sizeof(T);

  template <typename Value>
  void Append(Value&& value) {
    if (chunks_.empty() || chunks_.back().size == chunks_.back().capacity) {
      const size_t capacity =
          chunks_.empty() ? kFirstChunk
                          : std::min(2 * chunks_.back().capacity, kLargestChunk);
      chunks_.push_back({std::allocator<T>().allocate(capacity), 0, capacity});
    }
    Chunk& chunk = chunks_.back();
    ::new (static_cast<void*>(chunk.data + chunk.size))
        T(std::forward<Value>(value));
    ++chunk.size;
    ++size_;
  }

  void Destroy() {
    for (Chunk& chunk : chunks_) {
      for (size_t i = 0; i < chunk.size; ++i) chunk.data[i].~T();
      std::allocator<T>().deallocate(chunk.data, chunk.capacity);
    }
    chunks_.clear();
    size_ = 0;
  }

  // Every chunk but the last is full, so iteration never meets an empty one.
  std::vector<Chunk> chunks_;
  size_t size_ = 0;
};

}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan

#endif  // PELLAN_GAMES_METRICSRECORDER_CHUNKED_VECTOR_H_
