/*
 * Checks that one key holds a separate pointer in each thread, and that set, get and delete turn
 * down the invalid key.
 */
#include "ferrun/port/thread_local_storage.h"

#include <thread>

#include "gtest/gtest.h"

namespace ferrun {
namespace port {
namespace {

TEST(ThreadLocalStorageTest, EachThreadSeesItsOwnValue) {
  ThreadLocalStorageKey key = CreateThreadLocalStorageKey();
  ASSERT_NE(key, kInvalidThreadLocalStorageKey);
  int mine = 1;
  int theirs = 2;
  EXPECT_EQ(GetThreadLocalStorage(key), nullptr);
  EXPECT_TRUE(SetThreadLocalStorage(key, &mine));
  // The new thread finds null although &mine is already stored. Joining first ensures that its
  // store of &theirs is over before the slot is read here again.
  std::thread([&] {
    EXPECT_EQ(GetThreadLocalStorage(key), nullptr);
    EXPECT_TRUE(SetThreadLocalStorage(key, &theirs));
    EXPECT_EQ(GetThreadLocalStorage(key), &theirs);
  }).join();
  EXPECT_EQ(GetThreadLocalStorage(key), &mine);
  EXPECT_TRUE(DeleteThreadLocalStorageKey(key));
}

TEST(ThreadLocalStorageTest, InvalidKeyIsRefusedQuietly) {
  int value = 0;
  EXPECT_FALSE(SetThreadLocalStorage(kInvalidThreadLocalStorageKey, &value));
  EXPECT_EQ(GetThreadLocalStorage(kInvalidThreadLocalStorageKey), nullptr);
  EXPECT_FALSE(DeleteThreadLocalStorageKey(kInvalidThreadLocalStorageKey));
}

}  // namespace
}  // namespace port
}  // namespace ferrun
