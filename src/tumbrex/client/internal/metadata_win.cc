// tumbrex/client/internal/metadata_win.cc

#include <windows.h>

#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "mini_sorrelite/base/logging.h"
#include "mini_sorrelite/base/utf_string_conversions.h"
#include "tumbrex/client/internal/metadata.h"
#include "tumbrex/util/file/filesystem.h"

namespace tumbrex {
namespace internal {
namespace {

using OperationStatus = CrashReportDatabase::OperationStatus;

// Stored little-endian, so the file itself begins with the bytes "XRBT".
constexpr uint32_t kMetadataMagic = 0x54425258;  // 'TBRX'
constexpr uint32_t kMetadataVersion = 1;

constexpr uint8_t kAttributeUploaded = 1 << 0;
constexpr uint8_t kAttributeUploadRequested = 1 << 1;

// Read and written as raw memory, so field order and sizes are the file format; changing them
// calls for a new kMetadataVersion.
struct MetadataHeader {
  uint32_t magic;
  uint32_t version;
  uint32_t record_count;
  uint32_t reserved;
};
static_assert(sizeof(MetadataHeader) == 16, "header is 16 bytes");

// Also copied to and from the file as raw memory. The two index fields are byte offsets into the
// string table, not record numbers. The fields add up to 16 + 4 + 4 + 8 + 8 + 4 + 4 + 1 + 7 = 56
// bytes; the explicit reserved tail takes the place of compiler padding.
struct MetadataEntry {
  UUID uuid;
  uint32_t file_name_index;
  uint32_t server_id_index;
  int64_t creation_time;
  int64_t last_upload_attempt_time;
  int32_t upload_attempts;
  int32_t state;
  uint8_t attributes;
  uint8_t reserved[7];
};
static_assert(sizeof(MetadataEntry) == 56, "entry is 56 bytes");

// The largest record count whose entries' byte size fits in 32 bits.
constexpr uint32_t kMaxRecordCount = UINT32_MAX / sizeof(MetadataEntry);
// 4294967295 / 56, rounded down; that many entries take 4294967264 bytes.
static_assert(kMaxRecordCount == 76695844, "record count limit");

// Whether `path` names anything, without logging when it does not.
bool PathExists(const base::FilePath& path) {
  return GetFileAttributesW(path.value().c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Appends `text` and its NUL to `table`; returns the offset of its start.
uint32_t AddToStringTable(const std::string& text, std::string* table) {
  // The size before appending is the offset of the new text. In an empty table "a.dmp" gets 0 and,
  // with its NUL, fills 6 bytes, so the next text gets 6.
  const uint32_t offset = static_cast<uint32_t>(table->size());
  table->append(text);
  table->push_back('\0');
  return offset;
}

// The bytes from the current position to the end; empty on failure.
std::string ReadRestOfFile(FileHandle file) {
  // A zero-distance seek just reports the position, which is needed again below because finding
  // the end moves it.
  const FileOffset position = LoggingSeekFile(file, 0, SEEK_CUR);
  const FileOffset end = LoggingSeekFile(file, 0, SEEK_END);
  if (position < 0 || end < 0 || end <= position ||
      LoggingSeekFile(file, position, SEEK_SET) != position) {
    return std::string();
  }
  std::string rest(static_cast<size_t>(end - position), '\0');
  if (!LoggingReadFileExactly(file, &rest[0], rest.size())) return std::string();
  return rest;
}

}  // namespace

base::FilePath AttachmentsDir(const base::FilePath& attachments_root, const UUID& uuid) {
  return attachments_root.Append(uuid.ToWideString());
}

OperationStatus CheckReportFile(const ReportRecord& record) {
  const DWORD attributes = GetFileAttributesW(record.file_path.value().c_str());
  // Any failure to get the attributes counts as missing, whatever its cause.
  if (attributes == INVALID_FILE_ATTRIBUTES) return CrashReportDatabase::kNotFound;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return CrashReportDatabase::kFileError;
  return CrashReportDatabase::kOk;
}

OperationStatus CheckState(const ReportRecord& record, RecordState wanted) {
  // This test has to come first: a caller that wants kUploading must get kOk for such a record,
  // not kReportBusy.
  if (record.state == wanted) return CrashReportDatabase::kOk;
  if (record.state == RecordState::kUploading) return CrashReportDatabase::kReportBusy;
  return CrashReportDatabase::kNotFound;
}

std::unique_ptr<Metadata> Metadata::Create(const base::FilePath& metadata_file,
                                           const base::FilePath& reports_dir,
                                           const base::FilePath& attachments_dir) {
  const FileHandle file = OpenFileForReadAndWrite(metadata_file, FileWriteMode::kOpenAlways,
                                                  FilePermissions::kOwnerOnly);
  if (file == kInvalidFileHandle) return nullptr;
  // The lock is taken before the first read and kept until the destructor runs, so the read, the
  // caller's changes and the write back form one step for other processes that lock the file.
  if (LoggingLockFile(file, FileLocking::kExclusive, FileLockingBlocking::kBlocking) !=
      FileLockingResult::kSuccess) {
    CheckedCloseFile(file);
    return nullptr;
  }
  // From here the object owns the locked handle. If Read() fails, destroying the object unlocks
  // and closes the file, and writes nothing because changed_ is still false.
  std::unique_ptr<Metadata> metadata(new Metadata(file, reports_dir, attachments_dir));
  // Reading as empty here would let the next change overwrite every record.
  if (!metadata->Read()) return nullptr;
  return metadata;
}

Metadata::Metadata(FileHandle file, const base::FilePath& reports_dir,
                   const base::FilePath& attachments_dir)
    : file_(file), reports_dir_(reports_dir), attachments_dir_(attachments_dir) {}

// The write must come before the unlock, or another process could lock the file and read it half
// written.
Metadata::~Metadata() {
  if (changed_) Write();
  LoggingUnlockFile(file_);
  CheckedCloseFile(file_);
}

// The pointer leads into records_, so an AddRecord() that makes the vector grow invalidates it.
// Changes made through it reach the file only if changed_ gets set.
ReportRecord* Metadata::Find(const UUID& uuid) {
  for (ReportRecord& record : records_) {
    if (record.uuid == uuid) return &record;
  }
  return nullptr;
}

void Metadata::AddRecord(const ReportRecord& record) {
  records_.push_back(record);
  changed_ = true;
}

bool Metadata::Read() {
  try {
    ReadRecords();
  } catch (const std::bad_alloc&) {
    records_.clear();
    LOG(ERROR) << "out of memory reading metadata";
    return false;
  }
  return true;
}

void Metadata::ReadRecords() {
  const FileOffset size = LoggingSeekFile(file_, 0, SEEK_END);
  // A file that was just created is empty, which is a normal empty database and is not logged.
  if (size <= 0) return;
  if (LoggingSeekFile(file_, 0, SEEK_SET) != 0) {
    LOG(ERROR) << "failed to rewind to read";
    return;
  }
  MetadataHeader header;
  if (!LoggingReadFileExactly(file_, &header, sizeof(header))) {
    LOG(ERROR) << "failed to read header";
    return;
  }
  if (header.magic != kMetadataMagic || header.version != kMetadataVersion) {
    LOG(ERROR) << "unexpected header";
    return;
  }
  if (header.record_count > kMaxRecordCount) {
    LOG(ERROR) << "record size out of range";
    return;
  }
  // Write() stops after the header when there are no entries, so such a file has no string table
  // and must not reach the check for one below.
  if (header.record_count == 0) return;
  // The count decides the allocation below, so it must fit in the file.
  if (static_cast<uint64_t>(header.record_count) * sizeof(MetadataEntry) >
      static_cast<uint64_t>(size) - sizeof(header)) {
    LOG(ERROR) << "failed to read records";
    return;
  }

  std::vector<MetadataEntry> entries(header.record_count);
  if (!LoggingReadFileExactly(file_, entries.data(), entries.size() * sizeof(MetadataEntry))) {
    LOG(ERROR) << "failed to read records";
    return;
  }
  const std::string string_table = ReadRestOfFile(file_);
  // A NUL as the last byte guarantees that a text starting at any offset inside the table ends
  // inside it, which the C-string reads below depend on.
  if (string_table.empty() || string_table.back() != '\0') {
    LOG(ERROR) << "bad string table";
    return;
  }

  // Filled apart from records_, so that a bad index in a late entry discards the whole list
  // instead of leaving half of it.
  std::vector<ReportRecord> records;
  records.reserve(entries.size());
  for (const MetadataEntry& entry : entries) {
    if (entry.file_name_index >= string_table.size() ||
        entry.server_id_index >= string_table.size()) {
      LOG(ERROR) << "invalid string table index";
      return;
    }
    ReportRecord record;
    record.uuid = entry.uuid;
    // The file holds base names, and the directory is added again here. This is why Write()
    // accepts only records directly inside reports_dir_.
    record.file_path = reports_dir_.Append(base::Utf8ToWide(&string_table[entry.file_name_index]));
    record.server_id = &string_table[entry.server_id_index];
    record.creation_time = entry.creation_time;
    record.last_upload_attempt_time = entry.last_upload_attempt_time;
    record.upload_attempts = entry.upload_attempts;
    record.state = static_cast<RecordState>(entry.state);
    record.uploaded = (entry.attributes & kAttributeUploaded) != 0;
    record.upload_requested = (entry.attributes & kAttributeUploadRequested) != 0;
    // Quiet existence checks: a missing file or attachments directory is
    // ordinary here and must not log.
    if (PathExists(record.file_path)) record.total_size = GetFileSize(record.file_path);
    const base::FilePath attachments = AttachmentsDir(attachments_dir_, record.uuid);
    // The total size has no field in the entry; it is worked out anew at each read as report file
    // plus attachments.
    if (PathExists(attachments)) record.total_size += GetDirectorySize(attachments);
    records.push_back(std::move(record));
  }
  records_ = std::move(records);
}

// Builds the entries and the string table in memory first, then replaces the whole file: header,
// entries, table. A failure after the truncation is logged and leaves the file incomplete, which
// the checks in ReadRecords() are there to notice.
void Metadata::Write() {
  // Every record is checked before anything is written, so a bad record is
  // dropped on its own instead of cutting the file short.
  std::vector<MetadataEntry> entries;
  entries.reserve(records_.size());
  std::string string_table;
  for (const ReportRecord& record : records_) {
    if (record.file_path.DirName() != reports_dir_) {
      LOG(ERROR) << record.file_path << " expected to start with " << reports_dir_;
      continue;
    }
    // Zeroed so that the reserved bytes go to the file as zeros.
    MetadataEntry entry = {};
    entry.uuid = record.uuid;
    entry.file_name_index =
        AddToStringTable(base::WideToUtf8(record.file_path.BaseName().value()), &string_table);
    // An empty server id still takes one NUL. With file name "a.dmp" and no id, the indexes are 0
    // and 6, and the next record's name starts at 7.
    entry.server_id_index = AddToStringTable(record.server_id, &string_table);
    entry.creation_time = record.creation_time;
    entry.last_upload_attempt_time = record.last_upload_attempt_time;
    entry.upload_attempts = record.upload_attempts;
    entry.state = static_cast<int32_t>(record.state);
    entry.attributes = (record.uploaded ? kAttributeUploaded : 0) |
                       (record.upload_requested ? kAttributeUploadRequested : 0);
    entries.push_back(entry);
  }
  // ReadRecords() rejects larger counts, so the process stops here before the existing file is
  // touched.
  CHECK_LE(entries.size(), static_cast<size_t>(kMaxRecordCount));

  // SetEndOfFile cuts at the current position, so the rewind must come first. Without the cut, a
  // shorter list would leave old bytes behind that would then be read as part of the string table.
  if (LoggingSeekFile(file_, 0, SEEK_SET) != 0) {
    LOG(ERROR) << "failed to rewind to write";
    return;
  }
  if (!SetEndOfFile(file_)) {
    PLOG(ERROR) << "failed to truncate";
    return;
  }
  // Counts the entries built above, not records_, since dropped records must not be included.
  const MetadataHeader header = {kMetadataMagic, kMetadataVersion,
                                 static_cast<uint32_t>(entries.size()), 0};
  if (!LoggingWriteFile(file_, &header, sizeof(header))) {
    LOG(ERROR) << "failed to write header";
    return;
  }
  if (entries.empty()) return;
  if (!LoggingWriteFile(file_, entries.data(), entries.size() * sizeof(MetadataEntry))) {
    LOG(ERROR) << "failed to write records";
    return;
  }
  if (!LoggingWriteFile(file_, string_table.data(), string_table.size())) {
    LOG(ERROR) << "failed to write string table";
  }
}

}  // namespace internal
}  // namespace tumbrex
