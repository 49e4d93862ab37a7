// pellan/games/tarnwick/crash_report/database_status.h
//
// The crash-report database's status: a readable listing of every completed
// and pending report, written to the log, and three counts of them.
//
//   absl::StatusOr<crash_reporter::DatabaseStats> stats =
//       crash_reporter::ReadDatabaseStats(database);
//   if (stats.ok()) pending = stats->pending_not_uploaded;

#ifndef PELLAN_GAMES_TARNWICK_CRASH_REPORT_DATABASE_STATUS_H_
#define PELLAN_GAMES_TARNWICK_CRASH_REPORT_DATABASE_STATUS_H_

#include <cstdint>
#include <vector>

#include "absl/status/statusor.h"
#include "tumbrex/client/crash_report_database.h"

namespace crash_reporter {

struct DatabaseStats {
  // Pending reports not marked uploaded.
  int32_t pending_not_uploaded = 0;
  // Completed reports marked uploaded.
  int32_t completed_uploaded = 0;
  // Completed reports not marked uploaded, that is, skipped.
  int32_t completed_not_uploaded = 0;
};

// The counts of one list of reports.
struct UploadCount {
  int32_t uploaded = 0;
  int32_t not_uploaded = 0;
};

// Logs, as one INFO message, a block of lines per report (dump path, crash
// server id, creation time, uploaded flag, last upload attempt, attempts),
// each block preceded by an empty line; returns the counts of the list.
UploadCount DumpReports(const std::vector<tumbrex::CrashReportDatabase::Report>& reports);

// Lists the completed and then the pending reports of `database` with
// DumpReports and returns their counts. `database` is the open database, or
// null when none could be opened, which gives FAILED_PRECONDITION. A list
// that cannot be read gives INTERNAL.
absl::StatusOr<DatabaseStats> ReadDatabaseStats(tumbrex::CrashReportDatabase* database);

}  // namespace crash_reporter

#endif  // PELLAN_GAMES_TARNWICK_CRASH_REPORT_DATABASE_STATUS_H_
