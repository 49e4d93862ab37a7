// tumbrex/client/crash_report_database_win.cc
//
// The database over the Windows file functions. All mutual exclusion comes
// from the exclusive lock on the metadata file that each operation takes
// through internal::Metadata; the settings lock is only ever taken while the
// metadata lock is held, never the other way round.

#include <windows.h>

#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "mini_sorrelite/base/file_path.h"
#include "mini_sorrelite/base/logging.h"
#include "mini_sorrelite/base/utf_string_conversions.h"
#include "tumbrex/client/crash_report_database.h"
#include "tumbrex/client/internal/metadata.h"
#include "tumbrex/client/settings.h"
#include "tumbrex/util/file/directory_reader.h"
#include "tumbrex/util/file/filesystem.h"

namespace tumbrex {
namespace {

using internal::Metadata;
using internal::RecordState;
using internal::ReportRecord;

constexpr wchar_t kReportsDirectory[] = L"reports";
constexpr wchar_t kAttachmentsDirectory[] = L"attachments";
constexpr wchar_t kMetadataFile[] = L"metadata";
constexpr wchar_t kSettingsFile[] = L"settings.dat";
// Includes the dot, as it is appended directly to the UUID text.
constexpr wchar_t kReportExtension[] = L".dmp";

// Succeeds only for an existing directory. A regular file at the path is refused with a message of
// its own, since no system error is set in that case.
bool EnsureDirectory(const base::FilePath& path) {
  const DWORD attributes = GetFileAttributesW(path.value().c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    PLOG(ERROR) << "GetFileAttributes " << path;
    return false;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    LOG(ERROR) << "GetFileAttributes " << path << ": not a directory";
    return false;
  }
  return true;
}

// Tries to create first and looks afterwards, so it does not matter if another process creates the
// directory in between. ERROR_ALREADY_EXISTS is also what a regular file of that name gives, hence
// the second check. CreateDirectoryW makes only the last path component, so the parent must exist.
bool CreateDirectoryIfNecessary(const base::FilePath& path) {
  if (CreateDirectoryW(path.value().c_str(), nullptr)) return true;
  if (GetLastError() == ERROR_ALREADY_EXISTS) return EnsureDirectory(path);
  PLOG(ERROR) << "CreateDirectory " << path;
  return false;
}

}  // namespace

// Apart from the settings, an object holds only its path. The operations on records work on a
// local Metadata object whose lifetime is the time the lock is held, so an early return releases
// the lock too. Changes made through Find or mutable_records must be followed by set_changed to
// reach the file.
class CrashReportDatabaseWin : public CrashReportDatabase {
 public:
  // Opens the database at `path`; null when its directories are not usable.
  static std::unique_ptr<CrashReportDatabase> Open(const base::FilePath& path, bool may_create);

  Settings* GetSettings() override;
  OperationStatus CreateReport(std::unique_ptr<WritableReport>* report) override;
  OperationStatus CommitReport(std::unique_ptr<WritableReport> report, UUID* uuid) override;
  OperationStatus FindReport(const UUID& uuid, Report* report) override;
  OperationStatus GetPendingReports(std::vector<Report>* reports) override;
  OperationStatus GetCompletedReports(std::vector<Report>* reports) override;
  OperationStatus BeginUpload(const UUID& uuid, std::unique_ptr<const UploadReport>* report,
                              bool report_metrics) override;
  OperationStatus SkipUpload(const UUID& uuid, int reason) override;
  OperationStatus DeleteReport(const UUID& uuid) override;
  OperationStatus MarkForUpload(const UUID& uuid) override;
  int PruneDatabase(int64_t age_limit_seconds) override;
  base::FilePath BasePath() override { return base_path_; }
  OperationStatus RecordUploadResult(const UploadReport* report, bool successful,
                                     const std::string& server_id) override;

 private:
  explicit CrashReportDatabaseWin(const base::FilePath& path) : base_path_(path) {}

  bool CheckDirectories(bool may_create);
  std::unique_ptr<Metadata> OpenMetadata();
  OperationStatus ReportsInState(RecordState state, std::vector<Report>* reports);
  // The part of BeginUpload that holds the metadata. A report that failed
  // to open is left in `*discarded`, to be destroyed once the metadata is
  // released.
  OperationStatus BeginUploadLocked(const UUID& uuid, std::unique_ptr<UploadReport>* report,
                                    std::unique_ptr<UploadReport>* discarded);
  void CleanOrphanedAttachments();
  void RemoveAttachments(const UUID& uuid);

  base::FilePath ReportsDir() const { return base_path_.Append(kReportsDirectory); }
  base::FilePath AttachmentsRoot() const { return base_path_.Append(kAttachmentsDirectory); }

  // Never changes after construction, so threads can derive the other paths from it without
  // locking.
  const base::FilePath base_path_;
  Settings settings_;
  // Lets several threads call GetSettings at once: one runs the initialization and the others wait
  // until it is done.
  std::once_flag settings_initialized_;
};

std::unique_ptr<CrashReportDatabase> CrashReportDatabase::Initialize(const base::FilePath& path) {
  return CrashReportDatabaseWin::Open(path, true);
}

std::unique_ptr<CrashReportDatabase> CrashReportDatabase::InitializeWithoutCreating(
    const base::FilePath& path) {
  return CrashReportDatabaseWin::Open(path, false);
}

std::unique_ptr<CrashReportDatabase> CrashReportDatabaseWin::Open(const base::FilePath& path,
                                                                  bool may_create) {
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<CrashReportDatabaseWin> database(new CrashReportDatabaseWin(path));
  if (!database->CheckDirectories(may_create)) return nullptr;
  return database;
}

bool CrashReportDatabaseWin::CheckDirectories(bool may_create) {
  // `may_create` concerns the base directory alone; the two directories below it are created in
  // either case.
  if (may_create ? !CreateDirectoryIfNecessary(base_path_) : !EnsureDirectory(base_path_)) {
    return false;
  }
  return CreateDirectoryIfNecessary(ReportsDir()) && CreateDirectoryIfNecessary(AttachmentsRoot());
}

// Waits for the exclusive lock and holds it until the returned object is destroyed. An operation
// must not call this, directly or through a destructor, while it still has such an object, because
// it would wait for itself.
std::unique_ptr<Metadata> CrashReportDatabaseWin::OpenMetadata() {
  return Metadata::Create(base_path_.Append(kMetadataFile), ReportsDir(), AttachmentsRoot());
}

// Also reached from RecordUploadResult with the metadata locked, so the initialization must not
// need the metadata lock.
Settings* CrashReportDatabaseWin::GetSettings() {
  std::call_once(settings_initialized_,
                 [this] { settings_.Initialize(base_path_.Append(kSettingsFile)); });
  return &settings_;
}

CrashReportDatabase::OperationStatus CrashReportDatabaseWin::CreateReport(
    std::unique_ptr<WritableReport>* report) {
  std::unique_ptr<WritableReport> new_report(new WritableReport());
  // On failure the new report is destroyed unarmed, and `*report` keeps what it held.
  if (!new_report->Initialize(this, ReportsDir(), kReportExtension)) return kFileError;
  *report = std::move(new_report);
  return kOk;
}

CrashReportDatabase::OperationStatus CrashReportDatabaseWin::CommitReport(
    std::unique_ptr<WritableReport> report, UUID* uuid) {
  std::unique_ptr<Metadata> metadata = OpenMetadata();
  // `report` is destroyed while still armed here, which deletes the file of a report that never
  // got a record.
  if (!metadata) return kMetadataUnavailable;
  ReportRecord record;
  record.uuid = report->uuid_;
  record.file_path = report->file_remover_path_;
  record.creation_time = time(nullptr);
  record.state = RecordState::kPendingUpload;
  metadata->AddRecord(record);
  // Disarmed only once the record is added, so each earlier way out still deletes the file. From
  // here on the file belongs to the record, and destroying `report` just closes the writer.
  report->file_remover_armed_ = false;
  *uuid = report->uuid_;
  return kOk;
}

CrashReportDatabase::OperationStatus CrashReportDatabaseWin::FindReport(const UUID& uuid,
                                                                        Report* report) {
  std::unique_ptr<Metadata> metadata = OpenMetadata();
  if (!metadata) return kMetadataUnavailable;
  const ReportRecord* record = metadata->Find(uuid);
  if (record == nullptr) return kNotFound;
  // A record alone is not enough: a missing file gives kNotFound and a directory in its place
  // kFileError.
  const OperationStatus status = internal::CheckReportFile(*record);
  if (status != kOk) return status;
  *report = *record;
  return kOk;
}

CrashReportDatabase::OperationStatus CrashReportDatabaseWin::GetPendingReports(
    std::vector<Report>* reports) {
  return ReportsInState(RecordState::kPendingUpload, reports);
}

CrashReportDatabase::OperationStatus CrashReportDatabaseWin::GetCompletedReports(
    std::vector<Report>* reports) {
  return ReportsInState(RecordState::kCompleted, reports);
}

CrashReportDatabase::OperationStatus CrashReportDatabaseWin::ReportsInState(
    RecordState state, std::vector<Report>* reports) {
  std::unique_ptr<Metadata> metadata = OpenMetadata();
  if (!metadata) return kMetadataUnavailable;
  for (const ReportRecord& record : metadata->records()) {
    // A report whose file fails the check is left out without an error, so one lost file does not
    // spoil the listing. Results are appended, and whatever `*reports` already held stays.
    if (record.state == state && internal::CheckReportFile(record) == kOk) {
      reports->push_back(record);
    }
  }
  return kOk;
}

CrashReportDatabase::OperationStatus CrashReportDatabaseWin::BeginUpload(
    const UUID& uuid, std::unique_ptr<const UploadReport>* report, bool report_metrics) {
  // Destroyed only after BeginUploadLocked released the metadata: its
  // destructor records a failed attempt, which takes the metadata lock.
  std::unique_ptr<UploadReport> discarded;
  std::unique_ptr<UploadReport> upload_report;
  const OperationStatus status = BeginUploadLocked(uuid, &upload_report, &discarded);
  if (status != kOk) return status;
  // Set only after success, since a discarded report never reaches a caller.
  upload_report->report_metrics_ = report_metrics;
  *report = std::move(upload_report);
  return kOk;
}

CrashReportDatabase::OperationStatus CrashReportDatabaseWin::BeginUploadLocked(
    const UUID& uuid, std::unique_ptr<UploadReport>* report,
    std::unique_ptr<UploadReport>* discarded) {
  std::unique_ptr<Metadata> metadata = OpenMetadata();
  if (!metadata) return kMetadataUnavailable;
  ReportRecord* record = metadata->Find(uuid);
  if (record == nullptr) return kNotFound;
  // A report that is already uploading gives kReportBusy, which is what keeps two callers from
  // uploading it at once.
  OperationStatus status = internal::CheckState(*record, RecordState::kPendingUpload);
  if (status != kOk) return status;
  status = internal::CheckReportFile(*record);
  if (status != kOk) return status;
  // Marked before the file is opened, so that a failed open counts as an attempt: the discarded
  // report's destructor finds this state and moves the record back to pending.
  record->state = RecordState::kUploading;
  metadata->set_changed();

  std::unique_ptr<UploadReport> upload_report(new UploadReport());
  // Has to come before Initialize, which opens the `file_path` copied here. The copy also keeps
  // the upload request for a later failure.
  static_cast<Report&>(*upload_report) = *record;
  if (!upload_report->Initialize(internal::AttachmentsDir(AttachmentsRoot(), uuid), this)) {
    *discarded = std::move(upload_report);
    return kFileError;
  }
  *report = std::move(upload_report);
  return kOk;
}

CrashReportDatabase::OperationStatus CrashReportDatabaseWin::SkipUpload(const UUID& uuid,
                                                                        int /*reason*/) {
  std::unique_ptr<Metadata> metadata = OpenMetadata();
  if (!metadata) return kMetadataUnavailable;
  ReportRecord* record = metadata->Find(uuid);
  if (record == nullptr) return kNotFound;
  OperationStatus status = internal::CheckState(*record, RecordState::kPendingUpload);
  if (status != kOk) return status;
  status = internal::CheckReportFile(*record);
  if (status != kOk) return status;
  record->state = RecordState::kCompleted;
  // A request is only meaningful while the report waits for upload, so it is dropped on
  // completion.
  record->upload_requested = false;
  metadata->set_changed();
  return kOk;
}

CrashReportDatabase::OperationStatus CrashReportDatabaseWin::DeleteReport(const UUID& uuid) {
  std::unique_ptr<Metadata> metadata = OpenMetadata();
  if (!metadata) return kMetadataUnavailable;
  std::vector<ReportRecord>* records = metadata->mutable_records();
  for (auto it = records->begin(); it != records->end(); ++it) {
    if (it->uuid != uuid) continue;
    // Copied because erasing the record destroys the original, while the path is still needed for
    // the deletion and its message.
    const base::FilePath path = it->file_path;
    // The record goes before the file is touched and stays gone if the deletion fails;
    // PruneDatabase can then collect the file as an orphan. Both paths below return, so the
    // iterator invalidated here is not used again.
    records->erase(it);
    metadata->set_changed();
    if (!DeleteFileW(path.value().c_str())) {
      PLOG(ERROR) << "DeleteFile " << path;
      return kFileError;
    }
    RemoveAttachments(uuid);
    return kOk;
  }
  return kNotFound;
}

CrashReportDatabase::OperationStatus CrashReportDatabaseWin::MarkForUpload(const UUID& uuid) {
  std::unique_ptr<Metadata> metadata = OpenMetadata();
  if (!metadata) return kMetadataUnavailable;
  ReportRecord* record = metadata->Find(uuid);
  if (record == nullptr) return kNotFound;
  // Checked before the file, so a running upload is reported as busy even when its file has
  // disappeared.
  if (record->state == RecordState::kUploading) return kReportBusy;
  const OperationStatus status = internal::CheckReportFile(*record);
  if (status != kOk) return status;
  metadata->set_changed();
  if (record->uploaded) return kAlreadyUploaded;
  // Serves both allowed states: a skipped report becomes pending again, and a pending one only
  // gains the request. Earlier attempts stay counted.
  record->upload_requested = true;
  record->state = RecordState::kPendingUpload;
  return kOk;
}

CrashReportDatabase::OperationStatus CrashReportDatabaseWin::RecordUploadResult(
    const UploadReport* report, bool successful, const std::string& server_id) {
  std::unique_ptr<Metadata> metadata = OpenMetadata();
  if (!metadata) return kMetadataUnavailable;
  ReportRecord* record = metadata->Find(report->uuid);
  // Only a running upload can take a result. This is also where the call from ~UploadReport ends
  // after a recorded success: the record is already completed, so the attempt is not counted
  // twice.
  if (record == nullptr || record->state != RecordState::kUploading) return kNotFound;
  const OperationStatus status = internal::CheckReportFile(*record);
  if (status != kOk) return status;
  // One reading serves the record and the settings, so both hold the same time.
  const int64_t now = time(nullptr);
  metadata->set_changed();
  record->uploaded = successful;
  record->server_id = server_id;
  record->last_upload_attempt_time = now;
  ++record->upload_attempts;
  if (successful) {
    record->state = RecordState::kCompleted;
    record->upload_requested = false;
  } else {
    // A failed report returns to the pending ones and can be tried again. Its request is restored
    // from the copy in `report`, so an upload the user asked for stays requested.
    record->state = RecordState::kPendingUpload;
    record->upload_requested = report->upload_requested;
  }
  // The settings lock is taken while the metadata lock is held.
  return GetSettings()->SetLastUploadTime(now) ? kOk : kMetadataUnavailable;
}

// Works in three passes under one metadata lock: files without a live record, records without a
// file, then attachment directories without a report file. Only the first two add to the result.
int CrashReportDatabaseWin::PruneDatabase(int64_t age_limit_seconds) {
  DirectoryReader reports;
  if (!reports.Open(ReportsDir())) return 0;
  // Read before waiting for the lock, so a long wait does not make files count as older than they
  // were at the call.
  const int64_t now = time(nullptr);
  std::unique_ptr<Metadata> metadata = OpenMetadata();
  // Without the metadata no file can be told to be orphaned.
  if (!metadata) return 0;

  int removed = 0;
  base::FilePath name;
  while (reports.NextFile(&name) == DirectoryReader::Result::kSuccess) {
    const base::FilePath path = ReportsDir().Append(name);
    timespec modified;
    // With now = 10000 and a limit of 3600, a file modified at 6400 goes on to the checks below
    // and one modified at 6401 is kept. A report between CreateReport and CommitReport also has a
    // file but no record, and the age limit is what spares it. A file whose time cannot be read is
    // kept.
    if (!FileModificationTime(path, &modified) || modified.tv_sec > now - age_limit_seconds) {
      continue;
    }
    UUID uuid;
    // Files not named after a UUID, such as "notes.txt", are not reports and stay.
    if (!uuid.ParseText(path.RemoveLastExtension().BaseName().value())) continue;
    const ReportRecord* record = metadata->Find(uuid);
    if (record != nullptr &&
        GetFileAttributesW(record->file_path.value().c_str()) != INVALID_FILE_ATTRIBUTES) {
      continue;
    }
    // Attachments go only after the report file did, so a file that cannot be removed keeps its
    // attachments and is not counted.
    if (LoggingRemoveFile(path)) {
      RemoveAttachments(uuid);
      ++removed;
    }
  }

  std::vector<ReportRecord>* records = metadata->mutable_records();
  for (auto it = records->begin(); it != records->end();) {
    // Stricter than the test in the first pass: a record whose path is now a directory is dropped
    // as well.
    if (IsRegularFile(it->file_path)) {
      ++it;
      continue;
    }
    // erase returns the next record, so the loop must not advance on this branch.
    it = records->erase(it);
    metadata->set_changed();
    ++removed;
  }

  // Runs last so that it sees which report files are left after the first pass.
  CleanOrphanedAttachments();
  return removed;
}

void CrashReportDatabaseWin::CleanOrphanedAttachments() {
  const base::FilePath root = AttachmentsRoot();
  DirectoryReader reader;
  if (!reader.Open(root)) return;
  base::FilePath name;
  while (reader.NextFile(&name) == DirectoryReader::Result::kSuccess) {
    if (!IsDirectory(root.Append(name), false)) continue;
    UUID uuid;
    if (!uuid.ParseText(name.value())) {
      LOG(ERROR) << "unexpected attachment dir name " << name;
      continue;
    }
    // Goes by the report file on disk, not by the records, so an orphan file too young to be
    // pruned keeps its attachments.
    if (!IsRegularFile(ReportsDir().Append(uuid.ToWideString() + kReportExtension))) {
      RemoveAttachments(uuid);
    }
  }
}

// Removes the files directly inside the directory first and the directory itself last. Failures
// are not passed on, so callers cannot tell whether anything stayed behind.
void CrashReportDatabaseWin::RemoveAttachments(const UUID& uuid) {
  const base::FilePath directory = internal::AttachmentsDir(AttachmentsRoot(), uuid);
  // Quietly: most reports have no attachments directory.
  if (GetFileAttributesW(directory.value().c_str()) == INVALID_FILE_ATTRIBUTES ||
      !IsDirectory(directory, false)) {
    return;
  }
  DirectoryReader reader;
  if (!reader.Open(directory)) return;
  base::FilePath name;
  while (reader.NextFile(&name) == DirectoryReader::Result::kSuccess) {
    LoggingRemoveFile(directory.Append(name));
  }
  LoggingRemoveDirectory(directory);
}

CrashReportDatabase::WritableReport::WritableReport() = default;

CrashReportDatabase::WritableReport::~WritableReport() {
  // Closes the file first, as Windows may refuse to delete one that is still open for writing.
  writer_.reset();
  if (file_remover_armed_) LoggingRemoveFile(file_remover_path_);
}

bool CrashReportDatabase::WritableReport::Initialize(CrashReportDatabase* database,
                                                     const base::FilePath& directory,
                                                     const std::wstring& extension) {
  database_ = database;
  if (!uuid_.GenerateRandom()) return false;
  const base::FilePath path = directory.Append(uuid_.ToWideString() + extension);
  writer_ = std::make_unique<FileWriter>();
  // kCreateNew fails on an existing file instead of overwriting it. The remover is armed only
  // after this succeeded, so a failure here cannot lead to deleting another report's file.
  if (!writer_->Open(path, FileWriteMode::kCreateNew, FilePermissions::kOwnerOnly)) return false;
  file_remover_path_ = path;
  file_remover_armed_ = true;
  return true;
}

CrashReportDatabase::UploadReport::UploadReport() = default;

CrashReportDatabase::UploadReport::~UploadReport() {
  // Null only when Initialize was never called. The status is dropped because a destructor has no
  // one to give it to.
  if (database_ != nullptr) database_->RecordUploadResult(this, false, std::string());
}

bool CrashReportDatabase::UploadReport::Initialize(const base::FilePath& attachments_dir,
                                                   CrashReportDatabase* database) {
  // Set before anything can fail, so that a report whose file does not open still records its
  // failed attempt when destroyed.
  database_ = database;
  DirectoryReader directory;
  // Quietly: most reports have no attachments directory.
  if (GetFileAttributesW(attachments_dir.value().c_str()) != INVALID_FILE_ATTRIBUTES &&
      directory.Open(attachments_dir)) {
    base::FilePath name;
    while (directory.NextFile(&name) == DirectoryReader::Result::kSuccess) {
      auto attachment = std::make_unique<FileReader>();
      // An attachment that cannot be opened is left out and does not stop the upload.
      if (!attachment->Open(attachments_dir.Append(name))) continue;
      // Takes the raw pointer before ownership moves to the vector below. It stays valid as the
      // vector grows, because only the unique_ptr objects move and not the readers they own.
      attachment_map_[base::WideToUtf8(name.value())] = attachment.get();
      attachment_readers_.push_back(std::move(attachment));
    }
  }
  reader_ = std::make_unique<FileReader>();
  // This result alone decides whether the upload can begin.
  return reader_->Open(file_path);
}

}  // namespace tumbrex
