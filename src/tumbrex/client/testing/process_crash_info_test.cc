/*
 * Runs a child process in a publishing mode and reads its memory from outside with
 * ReadProcessCrashInfo. The read has to come after WaitUntilReady and before Finish, while the
 * child is still alive. The expected texts, ranges and values repeat what the child mode
 * publishes, so the two must change together.
 */
#include "tumbrex/client/testing/process_crash_info.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tumbrex/util/testing/child_process.h"

namespace tumbrex {
namespace test {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::SizeIs;

TEST(ProcessCrashInfoTest, ReadsWhatAChildPublishes) {
  ChildProcess child({L"--publish-crash-info"});
  ASSERT_TRUE(child.WaitUntilReady());
  ProcessCrashInfo info;
  ASSERT_TRUE(ReadProcessCrashInfo(child.process(), &info));
  EXPECT_THAT(info.block_addresses, SizeIs(1));
  // The long key took one entry, under its first 255 bytes.
  EXPECT_THAT(info.simple_annotations,
              ElementsAre(Pair("channel", "beta"), Pair(std::string(255, 'k'), "v2")));
  EXPECT_THAT(info.memory_ranges, ElementsAre(MemoryRange{0x1000, 16}, MemoryRange{0x3000, 48}));
  // Newest first; values are their `size` bytes, NULs included.
  EXPECT_THAT(info.annotations,
              ElementsAre(Field(&ListedAnnotation::name, "second"),
                          Field(&ListedAnnotation::name, "first")));
  // The size is asserted because a failed EXPECT_THAT above lets the test continue, and the
  // indexing below needs both elements.
  ASSERT_THAT(info.annotations, SizeIs(2));
  // The explicit length keeps the NUL; built from the literal alone, the string would end after
  // "b".
  EXPECT_EQ(info.annotations[0].value, std::string("b\0c", 3));
  EXPECT_EQ(info.annotations[0].type, 1);
  EXPECT_EQ(info.annotations[1].value, "a");
  EXPECT_EQ(child.Finish(), 0u);
}

TEST(ProcessCrashInfoTest, BlockWithoutContainersReadsEmpty) {
  ChildProcess child({L"--publish-nothing"});
  ASSERT_TRUE(child.WaitUntilReady());
  ProcessCrashInfo info;
  ASSERT_TRUE(ReadProcessCrashInfo(child.process(), &info));
  // A block's address is recorded before its containers are looked at, so a block that yields
  // nothing still counts.
  EXPECT_THAT(info.block_addresses, SizeIs(1));
  EXPECT_THAT(info.simple_annotations, IsEmpty());
  EXPECT_THAT(info.memory_ranges, IsEmpty());
  EXPECT_THAT(info.annotations, IsEmpty());
  EXPECT_EQ(child.Finish(), 0u);
}

}  // namespace
}  // namespace test
}  // namespace tumbrex
