// tumbrex/client/crash_report_database.h
//
// `tumbrex::CrashReportDatabase` is the crash-report database that this
// library shares with the handler program: a directory holding `reports`
// (one "<uuid>.dmp" file per report), `attachments` (one "<uuid>" directory
// per report with attachments), the `metadata` file and `settings.dat`.
// Every operation opens the metadata file, locks it exclusively (waiting for
// other users, in this or another process), reads it and, when it changed
// something, rewrites it; nothing is cached between operations.
//
// A report is created and written (`CreateReport`), committed as pending
// (`CommitReport`), handed out for upload (`BeginUpload`), recorded as
// uploaded or failed (`RecordUploadResult`, or the upload report's
// destructor), skipped, marked for upload, deleted or pruned.
//
//   std::unique_ptr<tumbrex::CrashReportDatabase> database =
//       tumbrex::CrashReportDatabase::Initialize(base_path);
//   std::vector<tumbrex::CrashReportDatabase::Report> pending;
//   if (database && database->GetPendingReports(&pending) ==
//                       tumbrex::CrashReportDatabase::kOk) ...

#ifndef TUMBREX_CLIENT_CRASH_REPORT_DATABASE_H_
#define TUMBREX_CLIENT_CRASH_REPORT_DATABASE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mini_sorrelite/base/file_path.h"
#include "tumbrex/client/settings.h"
#include "tumbrex/util/file/file_reader.h"
#include "tumbrex/util/file/file_writer.h"
#include "tumbrex/util/uuid.h"

namespace tumbrex {

class CrashReportDatabaseWin;

class CrashReportDatabase {
 public:
  // One report as the operations hand it out.
  struct Report {
    UUID uuid;
    // Full path of the report file.
    base::FilePath file_path;
    // The crash server's id for the upload; empty until an upload succeeded.
    std::string server_id;
    // Seconds since 1970 at commit.
    int64_t creation_time = 0;
    bool uploaded = false;
    // Seconds since 1970; 0 until the first attempt.
    int64_t last_upload_attempt_time = 0;
    int32_t upload_attempts = 0;
    bool upload_requested = false;
    // The report file plus everything under its attachments directory;
    // computed at every read, never stored.
    uint64_t total_size = 0;
  };

  // A report being written. Destroying it without a successful CommitReport
  // deletes its file.
  class WritableReport {
   public:
    WritableReport(const WritableReport&) = delete;
    WritableReport& operator=(const WritableReport&) = delete;
    ~WritableReport();

    // The writer of the report file.
    FileWriter* Writer() const { return writer_.get(); }
    const UUID& ReportID() const { return uuid_; }

   private:
    friend class CrashReportDatabaseWin;

    WritableReport();
    // Takes a random UUID and creates "<directory>\<uuid><extension>"; false
    // when the file cannot be created.
    bool Initialize(CrashReportDatabase* database, const base::FilePath& directory,
                    const std::wstring& extension);

    CrashReportDatabase* database_ = nullptr;
    UUID uuid_;
    // The file deleted at destruction while armed (after the writer closed).
    base::FilePath file_remover_path_;
    bool file_remover_armed_ = false;
    std::unique_ptr<FileWriter> writer_;
  };

  // A report handed out for upload. Destroying it without a recorded result
  // records a failed attempt, so it must not outlive its database.
  class UploadReport : public Report {
   public:
    UploadReport(const UploadReport&) = delete;
    UploadReport& operator=(const UploadReport&) = delete;
    virtual ~UploadReport();

    // The reader of the report file.
    FileReader* Reader() const { return reader_.get(); }
    // The readers of the attachments, by UTF-8 file name.
    const std::map<std::string, FileReader*>& GetAttachments() const { return attachment_map_; }
    bool report_metrics() const { return report_metrics_; }

   private:
    friend class CrashReportDatabaseWin;

    UploadReport();
    // Stores the database, opens the readable attachments under
    // `attachments_dir` and then the report file; false when the report file
    // does not open.
    bool Initialize(const base::FilePath& attachments_dir, CrashReportDatabase* database);

    std::unique_ptr<FileReader> reader_;
    std::vector<std::unique_ptr<FileReader>> attachment_readers_;
    std::map<std::string, FileReader*> attachment_map_;
    CrashReportDatabase* database_ = nullptr;
    bool report_metrics_ = false;
  };

  enum OperationStatus {
    kOk = 0,
    // No record with that UUID, its file is missing, or the record is not in
    // the state the operation needs.
    kNotFound = 1,
    // The record's path is a directory, or a file cannot be created, opened
    // or deleted.
    kFileError = 2,
    // The metadata file cannot be opened or locked, or the settings could not
    // be updated.
    kMetadataUnavailable = 3,
    // The report is being uploaded.
    kReportBusy = 4,
    // MarkForUpload on an uploaded report.
    kAlreadyUploaded = 5,
  };

  // Opens the database at `path`, creating the base directory and its
  // `reports` and `attachments` directories where missing. Null on failure.
  static std::unique_ptr<CrashReportDatabase> Initialize(const base::FilePath& path);

  // As Initialize, but the base directory must already exist.
  static std::unique_ptr<CrashReportDatabase> InitializeWithoutCreating(const base::FilePath& path);

  CrashReportDatabase(const CrashReportDatabase&) = delete;
  CrashReportDatabase& operator=(const CrashReportDatabase&) = delete;
  virtual ~CrashReportDatabase() = default;

  // The settings of `settings.dat`, initialized on the first call (also when
  // that fails).
  virtual Settings* GetSettings() = 0;

  // Creates a new report file for writing. Needs no metadata.
  virtual OperationStatus CreateReport(std::unique_ptr<WritableReport>* report) = 0;

  // Adds `report` as a pending report and stores its UUID in `*uuid`. On
  // failure the report is destroyed, which deletes its file.
  virtual OperationStatus CommitReport(std::unique_ptr<WritableReport> report, UUID* uuid) = 0;

  // Copies the report with `uuid`, in any state, whose file exists.
  virtual OperationStatus FindReport(const UUID& uuid, Report* report) = 0;

  // Appends the pending / completed reports whose files exist, in record
  // order.
  virtual OperationStatus GetPendingReports(std::vector<Report>* reports) = 0;
  virtual OperationStatus GetCompletedReports(std::vector<Report>* reports) = 0;

  // Hands out a pending report for upload and marks it as being uploaded.
  virtual OperationStatus BeginUpload(const UUID& uuid, std::unique_ptr<const UploadReport>* report,
                                      bool report_metrics) = 0;

  // Moves a pending report to the completed ones without an upload.
  // `reason` is not used.
  virtual OperationStatus SkipUpload(const UUID& uuid, int reason) = 0;

  // Removes the record, then the report file and its attachments.
  virtual OperationStatus DeleteReport(const UUID& uuid) = 0;

  // Makes a pending or skipped report pending with an upload request.
  virtual OperationStatus MarkForUpload(const UUID& uuid) = 0;

  // Removes report files without a live record that are at least
  // `age_limit_seconds` old (with their attachments), records whose file is
  // gone, and orphaned attachment directories. Returns the number of files
  // plus records removed.
  virtual int PruneDatabase(int64_t age_limit_seconds) = 0;

  virtual base::FilePath BasePath() = 0;

  // Records the outcome of an upload handed out by BeginUpload, and the
  // attempt time in the settings.
  virtual OperationStatus RecordUploadResult(const UploadReport* report, bool successful,
                                             const std::string& server_id) = 0;

 protected:
  CrashReportDatabase() = default;
};

}  // namespace tumbrex

#endif  // TUMBREX_CLIENT_CRASH_REPORT_DATABASE_H_
