// pellan/games/tarnwick/logging/batch_split.cc

#include "pellan/games/tarnwick/logging/batch_split.h"

#include <atomic>
#include <utility>

#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/repeated_ptr_field.h"
#include "tlog/log.h"

namespace tarnwick {
namespace logging {
namespace {

// Splits a record batch by filling one part in record order and starting the next from the
// record-free header when another record would pass the limit. Sizes are added up before anything
// is serialized. The drop counter is shared by the whole process and atomic, so concurrent callers
// lose no counts.
std::atomic<int64_t> records_dropped_for_size{0};

// The bytes `record` adds to a batch: its tag (field 1), its length and
// its own bytes.
uint64_t BytesInBatch(const Record& record) {
  // A record of 300 bytes takes 1 + 2 + 300 = 303, since a length of 128 or more needs a second
  // varint byte.
  const uint64_t size = record.ByteSizeLong();
  return 1 + google::protobuf::io::CodedOutputStream::VarintSize64(size) + size;
}

// Serializes `part` into `parts`; a part that does not serialize is
// logged and dropped.
void AddPart(const TarnwickRecordBatch& part, std::vector<std::string>* parts) {
  std::string bytes;
  if (!part.SerializePartialToString(&bytes)) {
    LOG(ERROR) << "Dropping a batch of " << part.records_size()
               << " records that does not serialize";
    return;
  }
  parts->push_back(std::move(bytes));
}

}  // namespace

std::vector<std::string> SerializeInParts(TarnwickRecordBatch batch, uint64_t max_bytes) {
  std::vector<std::string> parts;
  google::protobuf::RepeatedPtrField<Record> records;
  // With its records swapped out, `batch` is the bare header: it is measured below and copied to
  // begin each part.
  records.Swap(batch.mutable_records());
  const uint64_t header_bytes = batch.ByteSizeLong();

  TarnwickRecordBatch part = batch;
  uint64_t part_bytes = header_bytes;
  for (Record& record : records) {
    const uint64_t bytes = BytesInBatch(record);
    if (header_bytes + bytes > max_bytes) {
      LogRecordDroppedForSize(record.event_code(), bytes, max_bytes);
      continue;
    }
    // Never true for an empty part: `part_bytes` then equals `header_bytes`, and the check above
    // has passed.
    if (part_bytes + bytes > max_bytes) {
      AddPart(part, &parts);
      part = batch;
      part_bytes = header_bytes;
    }
    *part.add_records() = std::move(record);
    part_bytes += bytes;
  }
  // Moved-from records still count in `records`, so it is empty only when the batch came without
  // any; that batch yields one header-only part.
  if (part.records_size() != 0 || records.empty()) AddPart(part, &parts);
  return parts;
}

void LogRecordDroppedForSize(int64_t event_code, uint64_t bytes, uint64_t max_bytes) {
  const int64_t dropped = records_dropped_for_size.fetch_add(1) + 1;
  LOG(ERROR) << "Dropping a record of event code " << event_code << ": its " << bytes
             << " bytes do not fit a batch of at most " << max_bytes << " bytes (" << dropped
             << " records dropped for their size)";
}

}  // namespace logging
}  // namespace tarnwick
