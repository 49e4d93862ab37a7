/*
 * Checks the counts, status codes and exact log output of ReadDatabaseStats. A mock database feeds
 * it chosen report lists and read errors, and a real database in a temporary directory covers the
 * missing and the empty case. A log capture is set up before the calls whose messages are
 * compared, so a change to the wording, order or number of log lines breaks these tests.
 */
#include "pellan/games/tarnwick/crash_report/database_status.h"

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mini_sorrelite/base/testing/scoped_log_capture.h"

namespace crash_reporter {
namespace {

namespace fs = std::filesystem;
using ::base::testing::ScopedLogCapture;
using ::testing::_;
using ::testing::DoAll;
using ::testing::ElementsAre;
using ::testing::Return;
using ::testing::SetArgPointee;
using Database = tumbrex::CrashReportDatabase;

// Overrides the database interface so that a test can choose what each list read returns. The
// tests set expectations on the two list readers alone; the remaining overrides are there to make
// the class concrete.
class MockDatabase : public Database {
 public:
  MOCK_METHOD(tumbrex::Settings*, GetSettings, (), (override));
  MOCK_METHOD(OperationStatus, CreateReport, (std::unique_ptr<WritableReport>*), (override));
  MOCK_METHOD(OperationStatus, CommitReport, (std::unique_ptr<WritableReport>, tumbrex::UUID*),
              (override));
  MOCK_METHOD(OperationStatus, FindReport, (const tumbrex::UUID&, Report*), (override));
  MOCK_METHOD(OperationStatus, GetPendingReports, (std::vector<Report>*), (override));
  MOCK_METHOD(OperationStatus, GetCompletedReports, (std::vector<Report>*), (override));
  MOCK_METHOD(OperationStatus, BeginUpload,
              (const tumbrex::UUID&, std::unique_ptr<const UploadReport>*, bool), (override));
  MOCK_METHOD(OperationStatus, SkipUpload, (const tumbrex::UUID&, int), (override));
  MOCK_METHOD(OperationStatus, DeleteReport, (const tumbrex::UUID&), (override));
  MOCK_METHOD(OperationStatus, MarkForUpload, (const tumbrex::UUID&), (override));
  MOCK_METHOD(int, PruneDatabase, (int64_t), (override));
  MOCK_METHOD(base::FilePath, BasePath, (), (override));
  MOCK_METHOD(OperationStatus, RecordUploadResult, (const UploadReport*, bool, const std::string&),
              (override));
};

// Fills the report fields that DumpReports prints or counts. Both times are seconds since the Unix
// epoch.
Database::Report MakeReport(const std::wstring& path, const std::string& server_id, int64_t created,
                            bool uploaded, int64_t attempted, int32_t attempts) {
  Database::Report report;
  report.file_path = base::FilePath(path);
  report.server_id = server_id;
  report.creation_time = created;
  report.uploaded = uploaded;
  report.last_upload_attempt_time = attempted;
  report.upload_attempts = attempts;
  return report;
}

// Follows both lists through to the counts and the complete log text, including a pending report
// that is already marked uploaded.
TEST(DatabaseStatusTest, ListsEveryReportAndCounts) {
  // Two of the three are uploaded, which gives completed_uploaded = 2 and completed_not_uploaded =
  // 1. Report b has no server ID and a last attempt of 0, so the listing must show an empty ID and
  // the epoch itself.
  const std::vector<Database::Report> completed = {
      MakeReport(L"C:\\db\\reports\\a.dmp", "srv-1", 1700000000, true, 1700000060, 1),
      MakeReport(L"C:\\db\\reports\\b.dmp", "", 1700000001, false, 0, 0),
      MakeReport(L"C:\\db\\reports\\c.dmp", "srv-2", 5, true, 6, 3),
  };
  // Report e is uploaded although pending: it is left out of pending_not_uploaded, which becomes
  // 1, and causes the closing error message.
  const std::vector<Database::Report> pending = {
      MakeReport(L"C:\\db\\reports\\d.dmp", "", 7, false, 0, 2),
      MakeReport(L"C:\\db\\reports\\e.dmp", "", 8, true, 9, 1),
  };
  MockDatabase database;
  // SetArgPointee copies the prepared list into the vector that ReadDatabaseStats passes in;
  // WillOnce also requires that the list is read exactly once.
  EXPECT_CALL(database, GetCompletedReports(_))
      .WillOnce(DoAll(SetArgPointee<0>(completed), Return(Database::kOk)));
  EXPECT_CALL(database, GetPendingReports(_))
      .WillOnce(DoAll(SetArgPointee<0>(pending), Return(Database::kOk)));

  ScopedLogCapture capture;
  const absl::StatusOr<DatabaseStats> stats = ReadDatabaseStats(&database);
  ASSERT_TRUE(stats.ok()) << stats.status();
  EXPECT_EQ(stats->pending_not_uploaded, 1);
  EXPECT_EQ(stats->completed_uploaded, 2);
  EXPECT_EQ(stats->completed_not_uploaded, 1);
  // Each list is a single message, so its blocks are joined in one string, and the order of the
  // elements fixes completed before pending. The time 1700000000 prints as 22:13:20, and the
  // attempt 60 seconds later as 22:14:20.
  EXPECT_THAT(capture.Messages(),
              ElementsAre("*** Completed (uploaded or skipped) reports",
                          "\nDump: C:\\db\\reports\\a.dmp\nCrash server ID: srv-1\n"
                          "Creation time: 2023-11-14T22:13:20+00:00\nUploaded: true\n"
                          "Last upload attempt: 2023-11-14T22:14:20+00:00\nUpload attempts: 1\n"
                          "\nDump: C:\\db\\reports\\b.dmp\nCrash server ID: \n"
                          "Creation time: 2023-11-14T22:13:21+00:00\nUploaded: false\n"
                          "Last upload attempt: 1970-01-01T00:00:00+00:00\nUpload attempts: 0\n"
                          "\nDump: C:\\db\\reports\\c.dmp\nCrash server ID: srv-2\n"
                          "Creation time: 1970-01-01T00:00:05+00:00\nUploaded: true\n"
                          "Last upload attempt: 1970-01-01T00:00:06+00:00\nUpload attempts: 3\n",
                          "*** Pending reports",
                          "\nDump: C:\\db\\reports\\d.dmp\nCrash server ID: \n"
                          "Creation time: 1970-01-01T00:00:07+00:00\nUploaded: false\n"
                          "Last upload attempt: 1970-01-01T00:00:00+00:00\nUpload attempts: 2\n"
                          "\nDump: C:\\db\\reports\\e.dmp\nCrash server ID: \n"
                          "Creation time: 1970-01-01T00:00:08+00:00\nUploaded: true\n"
                          "Last upload attempt: 1970-01-01T00:00:09+00:00\nUpload attempts: 1\n",
                          "Found 1 uploaded reports in pending list"));
  // The message about the uploaded pending report comes last and must be logged as an error, which
  // the comparison of texts above does not show.
  EXPECT_EQ(capture.Lines().back().severity, logging::LOG_ERROR);
}

// Fails each of the two reads in turn, with a fresh mock and capture per block so that
// expectations and messages do not mix.
TEST(DatabaseStatusTest, UnreadableListFailsWithoutCounts) {
  {
    MockDatabase database;
    EXPECT_CALL(database, GetCompletedReports(_)).WillOnce(Return(Database::kMetadataUnavailable));
    // The function must return at the first failure; any read of the pending list would fail the
    // test.
    EXPECT_CALL(database, GetPendingReports(_)).Times(0);
    ScopedLogCapture capture;
    const absl::StatusOr<DatabaseStats> stats = ReadDatabaseStats(&database);
    EXPECT_EQ(stats.status(), absl::InternalError("Can't read completed reports"));
    // The status is streamed as a number, so the expected text holds 3 for kMetadataUnavailable.
    EXPECT_THAT(capture.Messages(), ElementsAre("*** Completed (uploaded or skipped) reports",
                                                "Can't read completed reports: 3"));
  }
  {
    MockDatabase database;
    // The mock returns kOk without filling the vector, so the completed list is empty and logs the
    // empty message expected below.
    EXPECT_CALL(database, GetCompletedReports(_)).WillOnce(Return(Database::kOk));
    EXPECT_CALL(database, GetPendingReports(_)).WillOnce(Return(Database::kMetadataUnavailable));
    ScopedLogCapture capture;
    const absl::StatusOr<DatabaseStats> stats = ReadDatabaseStats(&database);
    EXPECT_EQ(stats.status(), absl::InternalError("Can't read pending reports"));
    // The completed part has already been logged when the pending read fails, so its header and
    // empty listing come before the error.
    EXPECT_THAT(capture.Messages(),
                ElementsAre("*** Completed (uploaded or skipped) reports", "",
                            "*** Pending reports", "Can't read pending reports: 3"));
  }
}

// Uses the real database: first one that does not exist, then one freshly created at the same
// path.
TEST(DatabaseStatusTest, EmptyAndMissingDatabase) {
  // The process ID in the name keeps test processes that run at the same time out of each other's
  // directory.
  const fs::path dir =
      fs::temp_directory_path() / ("database_status_test_" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(dir);
  const base::FilePath base_path = base::FilePath(dir.wstring()).Append(L"Tumbrex");
  {
    // Opening without creating yields null for an absent database, and that null is what leads to
    // FAILED_PRECONDITION.
    std::unique_ptr<Database> missing = Database::InitializeWithoutCreating(base_path);
    EXPECT_EQ(ReadDatabaseStats(missing.get()).status(),
              absl::FailedPreconditionError("Tumbrex database is missing"));
    // The failed open must not leave a directory behind; otherwise the step below would not start
    // from nothing.
    EXPECT_FALSE(fs::exists(fs::path(base_path.value())));
  }
  std::unique_ptr<Database> database = Database::Initialize(base_path);
  ASSERT_NE(database, nullptr);
  // Set up after the database is created, so messages from that step cannot enter the comparison.
  ScopedLogCapture capture;
  const absl::StatusOr<DatabaseStats> stats = ReadDatabaseStats(database.get());
  ASSERT_TRUE(stats.ok());
  EXPECT_EQ(stats->pending_not_uploaded, 0);
  EXPECT_EQ(stats->completed_uploaded, 0);
  EXPECT_EQ(stats->completed_not_uploaded, 0);
  // Empty lists still log their headers, each followed by an empty message from DumpReports.
  EXPECT_THAT(capture.Messages(), ElementsAre("*** Completed (uploaded or skipped) reports", "",
                                              "*** Pending reports", ""));
  // The database object goes first, so that it no longer holds anything in the directory when the
  // files are removed; Windows can refuse to delete files that are still open.
  database.reset();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace crash_reporter
