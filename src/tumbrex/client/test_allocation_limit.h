// tumbrex/client/test_allocation_limit.h
//
// Test support: this test program replaces the global operator new so that
// any single allocation above a limit throws std::bad_alloc at once. The
// limit is 1 GiB for the whole program, so a size taken from damaged input
// fails fast instead of taking gigabytes; a test can lower it for a scope.
//
//   {
//     test::ScopedAllocationLimit limit(4096);
//     EXPECT_EQ(database->GetPendingReports(&reports), Database::kMetadataUnavailable);
//   }

#ifndef TUMBREX_CLIENT_TEST_ALLOCATION_LIMIT_H_
#define TUMBREX_CLIENT_TEST_ALLOCATION_LIMIT_H_

#include <cstddef>

namespace tumbrex {
namespace test {

class ScopedAllocationLimit {
 public:
  // Allocations of more than `max_bytes` fail while this object exists.
  explicit ScopedAllocationLimit(size_t max_bytes);
  ScopedAllocationLimit(const ScopedAllocationLimit&) = delete;
  ScopedAllocationLimit& operator=(const ScopedAllocationLimit&) = delete;
  ~ScopedAllocationLimit();

 private:
  size_t previous_;
};

}  // namespace test
}  // namespace tumbrex

#endif  // TUMBREX_CLIENT_TEST_ALLOCATION_LIMIT_H_
