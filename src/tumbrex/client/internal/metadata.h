// tumbrex/client/internal/metadata.h
//
// The crash-report database's `metadata` file, open and exclusively locked
// for the span of one operation. Create() opens, locks and reads it; the
// destructor writes it back when something changed, then unlocks and closes
// it. A file that fails any read check reads as an empty database; running
// out of memory while reading makes the metadata unavailable instead, so no
// record is lost and no allocation failure leaves the database.
//
// File layout, little-endian: a 16-byte header {magic 'TBRX', version 1,
// record count, 0}, one 56-byte entry per record, then a string table of
// NUL-terminated UTF-8 texts (each record's file base name, then its server
// id) that runs to the end of the file.

#ifndef TUMBREX_CLIENT_INTERNAL_METADATA_H_
#define TUMBREX_CLIENT_INTERNAL_METADATA_H_

#include <memory>
#include <vector>

#include "mini_sorrelite/base/file_path.h"
#include "tumbrex/client/crash_report_database.h"
#include "tumbrex/util/file/file_io.h"
#include "tumbrex/util/uuid.h"

namespace tumbrex {
namespace internal {

enum class RecordState : int32_t {
  kPendingUpload = 0,
  kUploading = 1,
  kCompleted = 2,
};

struct ReportRecord : CrashReportDatabase::Report {
  RecordState state = RecordState::kPendingUpload;
};

// `attachments_root`\<uuid text>.
base::FilePath AttachmentsDir(const base::FilePath& attachments_root, const UUID& uuid);

// GetFileAttributesW of the record's file: missing -> kNotFound, a
// directory -> kFileError, else kOk.
CrashReportDatabase::OperationStatus CheckReportFile(const ReportRecord& record);

// kOk when the record is in `wanted`; otherwise kReportBusy for a record
// being uploaded and kNotFound for the rest.
CrashReportDatabase::OperationStatus CheckState(const ReportRecord& record, RecordState wanted);

class Metadata {
 public:
  // Opens (creating when missing), locks and reads `metadata_file`, waiting
  // for the lock. Null when the file cannot be opened, locked or read for
  // want of memory.
  static std::unique_ptr<Metadata> Create(const base::FilePath& metadata_file,
                                          const base::FilePath& reports_dir,
                                          const base::FilePath& attachments_dir);

  Metadata(const Metadata&) = delete;
  Metadata& operator=(const Metadata&) = delete;
  // Writes the records back when changed, then unlocks and closes the file.
  ~Metadata();

  const std::vector<ReportRecord>& records() const { return records_; }
  // The records for changing; call set_changed() so they are written back.
  std::vector<ReportRecord>* mutable_records() { return &records_; }
  void set_changed() { changed_ = true; }

  // The first record with `uuid`, or null.
  ReportRecord* Find(const UUID& uuid);

  // Appends `record` and marks the metadata changed.
  void AddRecord(const ReportRecord& record);

 private:
  Metadata(FileHandle file, const base::FilePath& reports_dir,
           const base::FilePath& attachments_dir);

  // ReadRecords(), false when it ran out of memory (the records stay empty).
  bool Read();
  // Replaces the empty record list with the file's records when every read
  // check passes; otherwise logs and leaves it empty.
  void ReadRecords();
  void Write();

  FileHandle file_;
  const base::FilePath reports_dir_;
  const base::FilePath attachments_dir_;
  bool changed_ = false;
  std::vector<ReportRecord> records_;
};

}  // namespace internal
}  // namespace tumbrex

#endif  // TUMBREX_CLIENT_INTERNAL_METADATA_H_
