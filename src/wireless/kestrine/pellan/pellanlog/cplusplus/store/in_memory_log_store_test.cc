/*
 * Checks the in-memory store through its public interface: batches and their limits, deletion,
 * sharing by context and concurrent writes. Helpers create a store under a fresh context, fill it
 * and read it back, and most expectations are stated as store ids. Those ids are predictable
 * because a new store numbers its events from 0 in write order.
 */
#include "wireless/kestrine/pellan/pellanlog/cplusplus/store/in_memory_log_store.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace wireless_kestrine_pellan_pellanlog {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::wireless_kestrine_pellan_pellanlog::cplusplus::proto::LogContext;

// Stores are process-wide, so every test makes a context of its own.
LogContext UniqueContext() {
  static int counter = 0;
  LogContext context;
  context.set_log_source(LogSourceEnum::TARNWICK_RECORDER);
  context.set_account_name("store-test-" + std::to_string(++counter));
  return context;
}

// The fresh context guarantees a new, empty store, so the first event written to it gets id 0.
InMemoryLogStore* NewStore(int32_t batch_limit) {
  InMemoryLogStore::Options options;
  options.log_context = UniqueContext();
  options.batch_limit = batch_limit;
  absl::StatusOr<InMemoryLogStore*> store = InMemoryLogStore::GetOrCreate(options);
  EXPECT_TRUE(store.ok());
  return *store;
}

// Times count up from `first_time`, which lets a test tell separately written groups apart.
// Returns void because ASSERT_TRUE needs that.
void WriteEvents(LogStore* store, int count, int first_time = 0) {
  for (int i = 0; i < count; ++i) {
    auto event = std::make_unique<LogEvent>();
    event->set_event_time_ms(first_time + i);
    ASSERT_TRUE(store->Write(std::move(event)).ok());
  }
}

// Null stands for an empty store and also for a failed read, but the latter has already failed the
// test.
std::unique_ptr<LogEventSet> ReadBatch(LogStore* store) {
  absl::StatusOr<std::unique_ptr<LogEventSet>> batch = store->Read();
  EXPECT_TRUE(batch.ok());
  return batch.ok() ? *std::move(batch) : nullptr;
}

std::vector<int32_t> Ids(const LogEventSet& batch) {
  // The static cast is valid only for batches that came from an InMemoryLogStore.
  return static_cast<const InMemoryLogEventSet&>(batch).ids();
}

TEST(InMemoryLogStoreTest, ReadOfEmptyStoreYieldsNoBatch) {
  InMemoryLogStore* store = NewStore(1000);
  EXPECT_EQ(ReadBatch(store), nullptr);
}

TEST(InMemoryLogStoreTest, ReadReturnsCopiesOfOldestEventsInWriteOrder) {
  InMemoryLogStore* store = NewStore(1000);
  WriteEvents(store, 3, /*first_time=*/100);
  std::unique_ptr<LogEventSet> batch = ReadBatch(store);
  ASSERT_NE(batch, nullptr);
  EXPECT_THAT(Ids(*batch), ElementsAre(0, 1, 2));
  ASSERT_EQ(batch->log_events().size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(batch->log_events()[i].event_time_ms(), 100 + i);
  EXPECT_THAT(batch->serialized_log_events(), IsEmpty());
}

TEST(InMemoryLogStoreTest, ByteLimitBoundsEachReadButAlwaysYieldsTheOldestEvent) {
  // Events of 100, 10 and 50 payload bytes, each counted with its framing.
  const auto counted = [](int payload) {
    // Measures a real event instead of using fixed numbers, so the limits below hold whatever the
    // encoding overhead is.
    LogEvent event;
    event.set_source_extension(std::string(payload, 'x'));
    return event.ByteSizeLong() + LogStore::kFramingBytes;
  };
  struct Case {
    uint64_t byte_limit;
    std::vector<int32_t> ids;
  };
  // The limits sit right on the edges: the exact sum admits all three events and one byte less
  // loses the last. Limits of 1 and 0 are too small for any event, yet the oldest one is returned.
  const Case cases[] = {
      {LogStore::kNoByteLimit, {0, 1, 2}},
      {counted(100) + counted(10) + counted(50), {0, 1, 2}},
      {counted(100) + counted(10) + counted(50) - 1, {0, 1}},
      {counted(100) + counted(10), {0, 1}},
      {counted(100), {0}},
      {1, {0}},
      {0, {0}},
  };
  InMemoryLogStore* store = NewStore(1000);
  for (int payload : {100, 10, 50}) {
    auto event = std::make_unique<LogEvent>();
    event->set_source_extension(std::string(payload, 'x'));
    ASSERT_TRUE(store->Write(std::move(event)).ok());
  }
  // One store serves all cases because Read leaves the events in place.
  for (const Case& c : cases) {
    absl::StatusOr<std::unique_ptr<LogEventSet>> batch = store->Read(c.byte_limit);
    ASSERT_TRUE(batch.ok());
    ASSERT_NE(*batch, nullptr);
    EXPECT_EQ(Ids(**batch), c.ids) << c.byte_limit;
  }
  const InMemoryLogStore::Contents contents = store->GetContents();
  EXPECT_EQ(contents.events, 3);
  // GetContents reports plain serialized sizes, so the framing of the three events is taken off
  // again.
  EXPECT_EQ(contents.bytes, counted(100) + counted(10) + counted(50) - 3 * LogStore::kFramingBytes);
}

TEST(InMemoryLogStoreTest, BatchLimitBoundsEachRead) {
  struct Case {
    int32_t batch_limit;
    int stored;
    std::vector<int32_t> first_ids;
  };
  // Every case but the last stores more events than a small limit would allow, so the ids show
  // where the read stopped.
  const Case cases[] = {
      {2, 5, {0, 1}},
      {0, 3, {0}},       // a limit of 0 still yields one event
      {-1, 4, {0, 1, 2, 3}},  // taken as unsigned: no effective limit
      {1000, 1, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.batch_limit);
    InMemoryLogStore* store = NewStore(c.batch_limit);
    WriteEvents(store, c.stored);
    std::unique_ptr<LogEventSet> batch = ReadBatch(store);
    ASSERT_NE(batch, nullptr);
    EXPECT_THAT(Ids(*batch), ElementsAreArray(c.first_ids));
  }
}

TEST(InMemoryLogStoreTest, DeleteRemovesExactlyTheReadBatch) {
  InMemoryLogStore* store = NewStore(2);
  WriteEvents(store, 5);
  // Kept undeleted across the next read, which therefore starts at id 0 again.
  std::unique_ptr<LogEventSet> first = ReadBatch(store);
  // Without a Delete the same events come back.
  EXPECT_THAT(Ids(*ReadBatch(store)), ElementsAre(0, 1));
  store->Delete(std::move(first));
  // The limit of 2 applies anew: ids 2 and 3 come back and id 4 is left for a later read.
  EXPECT_THAT(Ids(*ReadBatch(store)), ElementsAre(2, 3));
}

TEST(InMemoryLogStoreTest, EventsWrittenAfterReadSurviveDelete) {
  InMemoryLogStore* store = NewStore(1000);
  WriteEvents(store, 2);
  std::unique_ptr<LogEventSet> batch = ReadBatch(store);
  // Gets id 2, which the batch read above does not contain, so the Delete below must leave it
  // alone.
  WriteEvents(store, 1, /*first_time=*/7);
  store->Delete(std::move(batch));
  std::unique_ptr<LogEventSet> rest = ReadBatch(store);
  ASSERT_NE(rest, nullptr);
  EXPECT_THAT(Ids(*rest), ElementsAre(2));
  EXPECT_EQ(rest->log_events()[0].event_time_ms(), 7);
  store->Delete(std::move(rest));
  EXPECT_EQ(ReadBatch(store), nullptr);
}

TEST(InMemoryLogStoreTest, EqualContextsShareOneStoreAndTakeTheLatestLimit) {
  InMemoryLogStore::Options options;
  options.log_context = UniqueContext();
  options.log_context.mutable_client_info()->set_client_type(ClientInfo::TARNWICK);
  options.batch_limit = 1;
  InMemoryLogStore* first = *InMemoryLogStore::GetOrCreate(options);
  // The second GetOrCreate changes the limit of the existing store, so the read below returns
  // three of the five events although the store was created with a limit of 1.
  options.batch_limit = 3;
  InMemoryLogStore* second = *InMemoryLogStore::GetOrCreate(options);
  EXPECT_EQ(first, second);
  WriteEvents(first, 5);
  EXPECT_THAT(Ids(*ReadBatch(second)), ElementsAre(0, 1, 2));
  EXPECT_EQ(second->GetLogContext().SerializeAsString(),
            options.log_context.SerializeAsString());
}

TEST(InMemoryLogStoreTest, ContextsDifferingInAnyFieldGetDifferentStores) {
  InMemoryLogStore::Options base;
  base.log_context = UniqueContext();
  base.batch_limit = 1000;
  InMemoryLogStore* base_store = *InMemoryLogStore::GetOrCreate(base);

  InMemoryLogStore::Options with_cookie = base;
  with_cookie.log_context.set_quessel_cookie("cookie");
  InMemoryLogStore::Options with_empty_account = base;
  // Clearing makes the account name absent, not empty; the present but empty case is tested
  // further down.
  with_empty_account.log_context.clear_account_name();
  InMemoryLogStore::Options other_source = base;
  other_source.log_context.set_log_source(LogSourceEnum::TARNWICK_RECORDER_TESTING);
  // Each of the three variants differs from the base in exactly one field.
  for (const auto* options : {&with_cookie, &with_empty_account, &other_source}) {
    EXPECT_NE(*InMemoryLogStore::GetOrCreate(*options), base_store);
  }

  // An empty account name that is present differs from an absent one.
  InMemoryLogStore::Options absent = with_cookie;
  absent.log_context.clear_account_name();
  // Without the account name the context is no longer unique, so a cookie used nowhere else in
  // these tests sets it apart.
  absent.log_context.set_quessel_cookie("only-mine");
  InMemoryLogStore::Options present_empty = absent;
  // Setting the field to an empty string still marks it as present, which changes the
  // serialization and with it the registry key.
  present_empty.log_context.set_account_name("");
  EXPECT_NE(*InMemoryLogStore::GetOrCreate(absent), *InMemoryLogStore::GetOrCreate(present_empty));
}

TEST(InMemoryLogStoreTest, ConcurrentWritersGetDistinctIds) {
  // The limit equals 4 writers times 250 events, so a single read at the end can return
  // everything.
  InMemoryLogStore* store = NewStore(1000);
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([store] {
      WriteEvents(store, 250);
      // Reads while other threads may still be writing; the batch is dropped, since only the
      // locking matters here.
      ReadBatch(store);
    });
  }
  for (std::thread& writer : writers) writer.join();
  std::unique_ptr<LogEventSet> batch = ReadBatch(store);
  ASSERT_NE(batch, nullptr);
  const std::vector<int32_t> ids = Ids(*batch);
  // A set drops duplicates, so a size of 1000 shows both that no write was lost and that no id was
  // given out twice.
  EXPECT_EQ(std::set<int32_t>(ids.begin(), ids.end()).size(), 1000u);
}

}  // namespace
}  // namespace wireless_kestrine_pellan_pellanlog
