// tumbrex/client/simple_address_range_bag.h
//
// `tumbrex::TSimpleAddressRangeBag` holds the extra memory ranges that every
// crash dump includes. The handler program reads it straight out of this
// process's memory, so its layout is shared with that program: `NumEntries`
// pairs back to back, each an unsigned 64-bit base address followed by an
// unsigned 64-bit size; a pair of two zeros is free. It never allocates and
// never dereferences an address it holds.
//
//   tumbrex::SimpleAddressRangeBag ranges;
//   ranges.Insert(reinterpret_cast<uintptr_t>(buffer), sizeof(buffer));

#ifndef TUMBREX_CLIENT_SIMPLE_ADDRESS_RANGE_BAG_H_
#define TUMBREX_CLIENT_SIMPLE_ADDRESS_RANGE_BAG_H_

#include <cstddef>
#include <cstdint>

#include "mini_sorrelite/base/logging.h"

namespace tumbrex {

template <size_t NumEntries>
class TSimpleAddressRangeBag {
 public:
  static constexpr size_t kNumEntries = NumEntries;

  struct Entry {
    uint64_t base;
    uint64_t size;

    bool is_active() const { return base != 0 || size != 0; }
  };

  // Every pair free.
  TSimpleAddressRangeBag() = default;

  // Stores the range in the first free pair; the same range may be stored
  // more than once. False, with the error log "no space available to insert
  // range", when no pair is free.
  bool Insert(uint64_t base, uint64_t size) {
    for (Entry& entry : entries_) {
      if (!entry.is_active()) {
        entry.base = base;
        entry.size = size;
        return true;
      }
    }
    LOG(ERROR) << "no space available to insert range";
    return false;
  }

  // Frees the first pair equal to the range. False, with the error log "did
  // not find range to remove", when there is none.
  bool Remove(uint64_t base, uint64_t size) {
    for (Entry& entry : entries_) {
      if (entry.base == base && entry.size == size) {
        entry.base = 0;
        entry.size = 0;
        return true;
      }
    }
    LOG(ERROR) << "did not find range to remove";
    return false;
  }

  // The pair at `index`, which must be below kNumEntries.
  const Entry& entry(size_t index) const { return entries_[index]; }

 private:
  Entry entries_[NumEntries] = {};
};

// The bag of this library and of the handler program's reads.
using SimpleAddressRangeBag = TSimpleAddressRangeBag<64>;
static_assert(sizeof(SimpleAddressRangeBag) == 1024, "the handler program reads 1024 bytes");

}  // namespace tumbrex

#endif  // TUMBREX_CLIENT_SIMPLE_ADDRESS_RANGE_BAG_H_
