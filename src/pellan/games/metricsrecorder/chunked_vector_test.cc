/*
 * Exercises the container through its public interface: order across chunk boundaries, stable
 * element addresses, and ownership after moves. Move-only and reference-counted elements make a
 * stray copy fail to compile and a leaked or doubly destroyed element show up in a count.
 */
#include "pellan/games/metricsrecorder/chunked_vector.h"

#include <memory>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace pellan {
namespace games {
namespace metricsrecorder {
namespace {

TEST(ChunkedVectorTest, IteratesInAppendOrderAcrossChunks) {
  // 8 fills the first chunk and 9 opens the second. With 8-byte pointers the chunks double from 8
  // to the cap of 8192, holding 16376 in total, so 20000 also reaches a second chunk of the capped
  // size.
  for (int count : {0, 1, 8, 9, 20000}) {
    ChunkedVector<std::unique_ptr<int>> items;
    for (int i = 0; i < count; ++i) items.push_back(std::make_unique<int>(i));
    int i = 0;
    for (const std::unique_ptr<int>& item : items) {
      ASSERT_EQ(*item, i) << count;
      ++i;
    }
    EXPECT_EQ(i, count);
    EXPECT_EQ(items.size(), static_cast<size_t>(count));
    EXPECT_EQ(items.empty(), count == 0);
  }
}

TEST(ChunkedVectorTest, AddressesNeverChangeAsItGrows) {
  ChunkedVector<int> items;
  std::vector<const int*> addresses;
  for (int i = 0; i < 5000; ++i) {
    items.push_back(i);
    // The container has no back(), so the newest element's address is found by walking to the end.
    const int* last = nullptr;
    for (const int& item : items) last = &item;
    addresses.push_back(last);
  }
  int i = 0;
  for (const int& item : items) EXPECT_EQ(&item, addresses[i++]);
}

TEST(ChunkedVectorTest, MovesTakeTheElementsAndDestroyEachOnce) {
  auto counter = std::make_shared<int>(0);
  {
    ChunkedVector<std::shared_ptr<int>> items;
    for (int i = 0; i < 100; ++i) items.push_back(counter);
    EXPECT_EQ(counter.use_count(), 101);
    ChunkedVector<std::shared_ptr<int>> taken = std::move(items);
    EXPECT_TRUE(items.empty());  // NOLINT: a moved-from vector is empty
    EXPECT_EQ(items.begin(), items.end());
    EXPECT_EQ(taken.size(), 100u);
    ChunkedVector<std::shared_ptr<int>> other;
    other.push_back(counter);
    // The assignment must first destroy the element that other holds: the count goes from 102 back
    // to 101.
    other = std::move(taken);
    EXPECT_EQ(counter.use_count(), 101);
  }
  EXPECT_EQ(counter.use_count(), 1);
}

}  // namespace
}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan
