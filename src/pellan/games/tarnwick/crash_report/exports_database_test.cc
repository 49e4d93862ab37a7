// Faultcatch's exports over a crash-report database made by hand before the
// registration: the report counts and listing of dump_status, and damaged
// settings and metadata files as get_client_id and dump_status see them.
// One registration (with the test handler program) serves the program, so
// the tests run in order.

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "faultcatch.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mini_sorrelite/base/testing/scoped_log_capture.h"
#include "pellan/games/tarnwick/crash_report/testing/faultcatch_files.h"
#include "tumbrex/client/crash_report_database.h"
#include "tumbrex/client/settings.h"
#include "tumbrex/client/testing/test_handler.h"

namespace crash_reporter {
namespace {

namespace fs = std::filesystem;
using ::base::testing::ScopedLogCapture;
using ::testing::Contains;
using ::testing::HasSubstr;
using Database = tumbrex::CrashReportDatabase;
using test::ReadAll;
using test::WriteAll;

// The process id in the name keeps test programs running at the same time out of each other's
// product directory.
const std::wstring kProduct = L"FaultcatchDatabase" + std::to_wstring(GetCurrentProcessId());

fs::path ProductDirectory() { return test::ProductDirectory(kProduct); }
fs::path DatabaseDirectory() { return test::DatabaseDirectory(kProduct); }

// Writes a four-byte report and commits it, giving up ownership of the writable report. The new
// report counts as pending until the caller uses the returned identifier to record an upload or
// skip it.
tumbrex::UUID CommitReport(Database* database) {
  std::unique_ptr<Database::WritableReport> report;
  EXPECT_EQ(database->CreateReport(&report), Database::kOk);
  EXPECT_TRUE(report->Writer()->Write("MDMP", 4));
  tumbrex::UUID uuid;
  EXPECT_EQ(database->CommitReport(std::move(report), &uuid), Database::kOk);
  return uuid;
}

// The tests share one product directory on disk and the later ones damage it: the settings must be
// read before they are overwritten, and the reports counted before the metadata is replaced and
// removed.
class ExportsDatabaseTest : public ::testing::Test {
 protected:
  // Two pending reports, one uploaded and one skipped, then the
  // registration.
  static void SetUpTestSuite() {
    {
      // The inner scope destroys this database object before the registration below starts to use
      // the same directory.
      fs::create_directories(DatabaseDirectory());
      std::unique_ptr<Database> database =
          Database::Initialize(base::FilePath(DatabaseDirectory().wstring()));
      ASSERT_NE(database, nullptr);
      CommitReport(database.get());
      CommitReport(database.get());
      const tumbrex::UUID uploaded = CommitReport(database.get());
      std::unique_ptr<const Database::UploadReport> upload;
      ASSERT_EQ(database->BeginUpload(uploaded, &upload, false), Database::kOk);
      // The listing test looks for this server ID again in the output of dump_status.
      ASSERT_EQ(database->RecordUploadResult(upload.get(), true, "server-17"), Database::kOk);
      ASSERT_EQ(database->SkipUpload(CommitReport(database.get()), 0), Database::kOk);
    }
    const std::wstring handler = tumbrex::test::TestHandlerPath().value();
    ASSERT_TRUE(register_crash_handler(kProduct.c_str(), L"1.0", L"Id", handler.c_str(), nullptr,
                                       nullptr, 0, nullptr, 0));
  }

  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(ProductDirectory(), ignored);
  }

  static std::string ClientId() {
    // The text of an identifier takes 36 characters, so 37 bytes hold it with its terminator and
    // nothing is truncated.
    char id[37];
    get_client_id(id, sizeof(id));
    return id;
  }
};

TEST_F(ExportsDatabaseTest, CountsAndListsTheReports) {
  // No count can be -1, so an output that dump_status leaves unwritten fails the checks below.
  int32_t pending = -1, uploaded = -1, skipped = -1;
  ScopedLogCapture capture;
  ASSERT_TRUE(dump_status(&pending, &uploaded, &skipped));
  EXPECT_EQ(pending, 2);
  EXPECT_EQ(uploaded, 1);
  EXPECT_EQ(skipped, 1);
  const std::vector<std::string> messages = capture.Messages();
  EXPECT_THAT(messages, Contains("*** Completed (uploaded or skipped) reports"));
  EXPECT_THAT(messages, Contains("*** Pending reports"));
  // Only the text up to the time is matched, since the time differs from run to run.
  EXPECT_THAT(messages, Contains(HasSubstr("Crash server ID: server-17\nCreation time: ")));
  EXPECT_THAT(messages, Contains(HasSubstr("Uploaded: true\nLast upload attempt: ")));
}

TEST_F(ExportsDatabaseTest, RegistrationTurnedUploadsOn) {
  tumbrex::Settings::Data data;
  const std::string settings = ReadAll(DatabaseDirectory() / L"settings.dat");
  // The file must be exactly one record long, which also keeps the memcpy below within the string.
  ASSERT_EQ(settings.size(), sizeof(data));
  std::memcpy(&data, settings.data(), sizeof(data));
  EXPECT_EQ(data.options & tumbrex::Settings::Data::kUploadsEnabled,
            tumbrex::Settings::Data::kUploadsEnabled);
  // The upload recorded before the registration set the attempt time.
  EXPECT_NE(data.last_upload_attempt_time, 0);
}

TEST_F(ExportsDatabaseTest, DamagedSettingsGetANewClientId) {
  const std::string first = ClientId();
  ASSERT_EQ(first.size(), 36u);
  // A second call returns the same identifier, so the change seen below comes from the damage and
  // not from asking again.
  EXPECT_EQ(ClientId(), first);
  WriteAll(DatabaseDirectory() / L"settings.dat", "garbage");
  const std::string second = ClientId();
  EXPECT_EQ(second.size(), 36u);
  EXPECT_NE(second, first);
  // A fresh record: the new identifier, uploads off.
  tumbrex::Settings::Data data;
  const std::string settings = ReadAll(DatabaseDirectory() / L"settings.dat");
  ASSERT_EQ(settings.size(), sizeof(data));
  std::memcpy(&data, settings.data(), sizeof(data));
  // The new identifier was also written to the file, not just returned.
  EXPECT_EQ(data.client_id.ToString(), second);
  // The registration had turned uploads on; the replacement record does not carry that option
  // over.
  EXPECT_EQ(data.options, 0u);
}

TEST_F(ExportsDatabaseTest, DamagedOrMissingMetadataReadsAsNoReports) {
  // A header cut short, then no file at all.
  WriteAll(DatabaseDirectory() / L"metadata", std::string("\x01\x00\x00\x00\xff\xff\xff\x7f", 8));
  // The first pass reads the damaged file and removes it at its end, so the second pass finds
  // none. The removal in the second pass merely returns false if there is nothing to remove.
  for (bool damaged : {true, false}) {
    int32_t pending = -1, uploaded = -1, skipped = -1;
    ScopedLogCapture capture;
    EXPECT_TRUE(dump_status(&pending, &uploaded, &skipped)) << damaged;
    EXPECT_EQ(pending, 0) << damaged;
    EXPECT_EQ(uploaded, 0) << damaged;
    EXPECT_EQ(skipped, 0) << damaged;
    // This checks both directions: the damaged file must log more than four messages, the missing
    // one at most four. Both passes still succeed with zero counts.
    EXPECT_EQ(capture.Messages().size() > 4, damaged);
    if (damaged) {
      EXPECT_THAT(capture.Messages(), Contains("failed to read header"));
    }
    fs::remove(DatabaseDirectory() / L"metadata");
  }
}

}  // namespace
}  // namespace crash_reporter
