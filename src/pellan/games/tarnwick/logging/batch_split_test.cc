/*
 * Checks that SerializeInParts keeps records in order and within the limit, and drops only those
 * that cannot fit. BatchOf steers record sizes through the length of the package name.
 * CodesOfParts parses the parts back, checks size and header, and reduces them to event codes, so
 * that a case compares plain lists of numbers.
 */
#include "pellan/games/tarnwick/logging/batch_split.h"

#include <cstdint>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tlog/testing/scoped_log_capture.h"

namespace tarnwick {
namespace logging {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A batch with a session, invariants and one record per entry of
// `payloads` (event code 100 + index, a package name of that many bytes).
TarnwickRecordBatch BatchOf(const std::vector<size_t>& payloads) {
  TarnwickRecordBatch batch;
  batch.mutable_session_info()->set_session_id("abcdefghijklmnopqrstuvwxyzabcdefghij");
  batch.mutable_session_invariants()->mutable_os()->set_os_version("10.0");
  for (size_t i = 0; i < payloads.size(); ++i) {
    Record* record = batch.add_records();
    // Codes follow the position, so a code missing from the result tells which payload was
    // dropped.
    record->set_event_code(static_cast<int64_t>(100 + i));
    record->mutable_event_details()->mutable_package_details()->set_package_name(
        std::string(payloads[i], 'n'));
  }
  return batch;
}

// The event codes of each part, after checking that each part parses,
// keeps the header and stays within `max_bytes`.
std::vector<std::vector<int64_t>> CodesOfParts(const std::vector<std::string>& parts,
                                               const TarnwickRecordBatch& original,
                                               uint64_t max_bytes) {
  std::vector<std::vector<int64_t>> codes;
  // A part without records still adds an empty list, which tells a header-only part apart from no
  // part at all.
  for (const std::string& bytes : parts) {
    EXPECT_LE(bytes.size(), max_bytes);
    TarnwickRecordBatch part;
    EXPECT_TRUE(part.ParseFromString(bytes));
    EXPECT_EQ(part.session_info().session_id(), original.session_info().session_id());
    EXPECT_EQ(part.session_invariants().os().os_version(), "10.0");
    std::vector<int64_t> part_codes;
    for (const Record& record : part.records()) part_codes.push_back(record.event_code());
    codes.push_back(part_codes);
  }
  return codes;
}

TEST(SerializeInPartsTest, PartsStayWithinTheLimitAndKeepRecordOrder) {
  struct Case {
    const char* name;
    std::vector<size_t> payloads;
    uint64_t max_bytes;
    std::vector<std::vector<int64_t>> parts;
  };
  // In the split case two names of 300 bytes fit into 800 with their framing and the header, and a
  // third does not. Names of 600 bytes leave room for one record per part.
  const Case cases[] = {
      {"fits whole", {10, 20, 30}, kMaxBatchBytes, {{100, 101, 102}}},
      {"no records", {}, 1000, {{}}},
      {"split in order", {300, 300, 300, 300}, 800, {{100, 101}, {102, 103}}},
      {"one record per part", {600, 600, 600}, 800, {{100}, {101}, {102}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TarnwickRecordBatch batch = BatchOf(c.payloads);
    // Passed as a copy, so `batch` keeps its records for the comparisons below.
    const std::vector<std::string> parts = SerializeInParts(batch, c.max_bytes);
    EXPECT_EQ(CodesOfParts(parts, batch, c.max_bytes), c.parts);
    // An unsplit batch must come out byte for byte as if it had been serialized whole.
    if (c.parts.size() == 1) {
      EXPECT_EQ(parts[0], batch.SerializeAsString());
    }
  }
}

TEST(SerializeInPartsTest, RecordTooLargeForAnyPartIsDroppedAloneWithACount) {
  tlog::testing::ScopedLogCapture capture;
  // The names of 5000 and 6000 bytes exceed the limit of 1000 even alone; the two of 100 bytes on
  // either side of the first share one part.
  const TarnwickRecordBatch batch = BatchOf({100, 5000, 100, 6000});
  const std::vector<std::string> parts = SerializeInParts(batch, 1000);
  EXPECT_EQ(CodesOfParts(parts, batch, 1000), (std::vector<std::vector<int64_t>>{{100, 102}}));
  const std::vector<std::string> texts = capture.texts();
  // One line for each dropped record. The number in the brackets is not matched, because it counts
  // over the whole process and so depends on what ran before.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_THAT(texts[0], HasSubstr("Dropping a record of event code 101: its "));
  EXPECT_THAT(texts[0], HasSubstr("bytes do not fit a batch of at most 1000 bytes ("));
  EXPECT_THAT(texts[1], HasSubstr("Dropping a record of event code 103: "));
  EXPECT_THAT(texts[1], HasSubstr("records dropped for their size)"));

  // Nothing is left to send when every record is too large.
  EXPECT_THAT(SerializeInParts(BatchOf({5000}), 1000), IsEmpty());
}

}  // namespace
}  // namespace logging
}  // namespace tarnwick
