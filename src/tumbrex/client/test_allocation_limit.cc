// tumbrex/client/test_allocation_limit.cc

#include "tumbrex/client/test_allocation_limit.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace tumbrex {
namespace test {
namespace {

std::atomic<size_t> g_max_allocation{size_t{1} << 30};

}  // namespace

ScopedAllocationLimit::ScopedAllocationLimit(size_t max_bytes)
    : previous_(g_max_allocation.exchange(max_bytes)) {}

ScopedAllocationLimit::~ScopedAllocationLimit() { g_max_allocation.store(previous_); }

}  // namespace test
}  // namespace tumbrex

// The default operator delete frees with free(), which matches malloc().
void* operator new(size_t size) {
  if (size > tumbrex::test::g_max_allocation.load()) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
