/*
 * Runs the copy against an allocator that tracks its live blocks and can be told to fail. The
 * tests cover the copied contents and block count, the empty map, and a failure at each allocation
 * in turn, after which no block may remain.
 */
#include "pellan/games/tarnwick/crash_report/annotation_arrays.h"

#include <cstdlib>
#include <set>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace crash_reporter {
namespace {

using ::testing::UnorderedElementsAre;
using ::testing::Pair;

// malloc that fails from the `fail_at`-th call on (0: never), counting the
// blocks it handed out and got back.
struct CountingAllocator {
  // Static because BlockAllocator holds plain function pointers with no context argument.
  static inline int calls = 0;
  static inline int fail_at = 0;
  static inline std::set<void*> live;

  static void* Allocate(size_t size) {
    ++calls;
    if (fail_at != 0 && calls >= fail_at) return nullptr;
    // malloc(0) may return null, which the code under test would take for a failure.
    void* block = std::malloc(size == 0 ? 1 : size);
    live.insert(block);
    return block;
  }
  static void Free(void* block) {
    EXPECT_EQ(live.erase(block), 1u) << "freed a block it did not allocate, or twice";
    std::free(block);
  }
  // Leaves `live` alone: each test has to release its own blocks, or they show up in the next
  // test's counts.
  static void Reset(int fail) {
    calls = 0;
    fail_at = fail;
  }
};

constexpr BlockAllocator kCounting = {&CountingAllocator::Allocate, &CountingAllocator::Free};

TEST(AnnotationArraysTest, CopiesEveryEntryAtTheSameIndex) {
  const AnnotationMap annotations = {{"ver", "1.2"}, {"prod", "Tarnwick"}, {"empty", ""}};
  CountingAllocator::Reset(0);
  char** keys = nullptr;
  char** values = nullptr;
  ASSERT_TRUE(CopyAnnotationArrays(annotations, kCounting, &keys, &values));
  std::vector<std::pair<std::string, std::string>> copied;
  for (size_t i = 0; i < annotations.size(); ++i) copied.emplace_back(keys[i], values[i]);
  // The hash map's iteration order is unspecified, so only the pairing of key and value is
  // checked.
  EXPECT_THAT(copied, UnorderedElementsAre(Pair("ver", "1.2"), Pair("prod", "Tarnwick"),
                                           Pair("empty", "")));
  // Two arrays plus a key and a value for each of 3 entries make 8 blocks, the empty string
  // included.
  EXPECT_EQ(CountingAllocator::live.size(), 2 + 2 * annotations.size());
  for (size_t i = 0; i < annotations.size(); ++i) {
    CountingAllocator::Free(keys[i]);
    CountingAllocator::Free(values[i]);
  }
  CountingAllocator::Free(keys);
  CountingAllocator::Free(values);
}

TEST(AnnotationArraysTest, EmptyMapStillGetsTwoArrays) {
  CountingAllocator::Reset(0);
  char** keys = nullptr;
  char** values = nullptr;
  ASSERT_TRUE(CopyAnnotationArrays({}, kCounting, &keys, &values));
  EXPECT_NE(keys, nullptr);
  EXPECT_NE(values, nullptr);
  CountingAllocator::Free(keys);
  CountingAllocator::Free(values);
}

TEST(AnnotationArraysTest, FailedAllocationLeavesNothingBehind) {
  const AnnotationMap annotations = {{"a", "1"}, {"b", "2"}, {"c", "3"}};
  // 2 arrays and 6 strings: fail each one in turn.
  for (int fail_at = 1; fail_at <= 8; ++fail_at) {
    // With 4, both arrays and the first key succeed and the first value fails, so three blocks
    // must come back.
    CountingAllocator::Reset(fail_at);
    // Non-null start values show that the outputs are really set to null.
    char** keys = reinterpret_cast<char**>(1);
    char** values = reinterpret_cast<char**>(1);
    EXPECT_FALSE(CopyAnnotationArrays(annotations, kCounting, &keys, &values)) << fail_at;
    EXPECT_EQ(keys, nullptr) << fail_at;
    EXPECT_EQ(values, nullptr) << fail_at;
    EXPECT_TRUE(CountingAllocator::live.empty()) << fail_at;
  }
}

}  // namespace
}  // namespace crash_reporter
