// pellan/games/tarnwick/crash_report/database_status.cc

#include "pellan/games/tarnwick/crash_report/database_status.h"

#include <string>

#include "absl/status/status.h"
#include "absl/time/time.h"
#include "mini_sorrelite/base/logging.h"
#include "mini_sorrelite/base/utf_string_conversions.h"

namespace crash_reporter {
namespace {

using Database = tumbrex::CrashReportDatabase;

// RFC 3339 in UTC: "2023-11-14T22:13:20+00:00".
std::string FormatTime(int64_t seconds) {
  // %ET writes a literal T, %E*S adds fractional digits only when there are some, and %Ez puts the
  // colon in the offset. Zero seconds print as 1970-01-01T00:00:00+00:00.
  return absl::FormatTime("%Y-%m-%d%ET%H:%M:%E*S%Ez", absl::FromUnixSeconds(seconds),
                          absl::UTCTimeZone());
}

}  // namespace

// Each report raises exactly one of the two counts, so they add up to the size of the list. An
// empty list still logs one message, with empty text.
UploadCount DumpReports(const std::vector<Database::Report>& reports) {
  UploadCount count;
  std::string text;
  for (const Database::Report& report : reports) {
    text += "\nDump: " + base::WideToUtf8(report.file_path.value()) + "\n";
    text += "Crash server ID: " + report.server_id + "\n";
    text += "Creation time: " + FormatTime(report.creation_time) + "\n";
    text += std::string("Uploaded: ") + (report.uploaded ? "true" : "false") + "\n";
    text += "Last upload attempt: " + FormatTime(report.last_upload_attempt_time) + "\n";
    text += "Upload attempts: " + std::to_string(report.upload_attempts) + "\n";
    if (report.uploaded) {
      ++count.uploaded;
    } else {
      ++count.not_uploaded;
    }
  }
  LOG(INFO) << text;
  return count;
}

// Reads and logs the completed list before it asks for the pending one. If the pending read fails,
// the completed listing is already in the log, but the caller gets only the error and no partial
// counts.
absl::StatusOr<DatabaseStats> ReadDatabaseStats(Database* database) {
  if (database == nullptr) {
    return absl::FailedPreconditionError("Tumbrex database is missing");
  }

  LOG(INFO) << "*** Completed (uploaded or skipped) reports";
  std::vector<Database::Report> completed;
  const Database::OperationStatus completed_status = database->GetCompletedReports(&completed);
  if (completed_status != Database::kOk) {
    LOG(ERROR) << "Can't read completed reports: " << completed_status;
    return absl::InternalError("Can't read completed reports");
  }
  const UploadCount completed_count = DumpReports(completed);

  LOG(INFO) << "*** Pending reports";
  std::vector<Database::Report> pending;
  const Database::OperationStatus pending_status = database->GetPendingReports(&pending);
  if (pending_status != Database::kOk) {
    LOG(ERROR) << "Can't read pending reports: " << pending_status;
    return absl::InternalError("Can't read pending reports");
  }
  const UploadCount pending_count = DumpReports(pending);
  // An uploaded report in the pending list is logged as an inconsistency but does not fail the
  // call. It enters none of the three counts: two pending reports, one of them uploaded, give
  // pending_not_uploaded = 1.
  if (pending_count.uploaded > 0) {
    LOG(ERROR) << "Found " << pending_count.uploaded << " uploaded reports in pending list";
  }

  DatabaseStats stats;
  stats.pending_not_uploaded = pending_count.not_uploaded;
  stats.completed_uploaded = completed_count.uploaded;
  stats.completed_not_uploaded = completed_count.not_uploaded;
  return stats;
}

}  // namespace crash_reporter
