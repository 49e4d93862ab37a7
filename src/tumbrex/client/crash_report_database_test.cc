/*
 * Runs the crash-report database against real files in a temporary directory and checks both the
 * statuses it returns and the exact bytes it leaves on disk. The fixture's helpers commit, find
 * and list reports through the public interface, while its byte builders assemble metadata files
 * by hand, so reading and writing can be tested apart from each other. The steps of a test share
 * state through the directory under `base_`, which a second thread or a child process may use at
 * the same time. Lock waits are made visible with futures that are expected to time out until the
 * holder finishes.
 */
#include "tumbrex/client/crash_report_database.h"

#include <windows.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mini_sorrelite/base/testing/scoped_log_capture.h"
#include "mini_sorrelite/base/utf_string_conversions.h"
#include "tumbrex/client/test_allocation_limit.h"
#include "tumbrex/util/testing/child_process.h"
#include "tumbrex/util/testing/temporary_directory_test_base.h"
#include "tumbrex/util/win/scoped_handle.h"

namespace tumbrex {
namespace {

namespace fs = std::filesystem;
using ::base::FilePath;
using ::base::testing::ScopedLogCapture;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using Database = CrashReportDatabase;

// Takes a pointer and a size rather than a C string, so zero bytes inside binary fields are kept.
std::string Bytes(const void* data, size_t size) {
  return std::string(static_cast<const char*>(data), size);
}
// Copies the value as it lies in memory, which is little-endian on the machines Windows runs on: a
// uint32_t of 41 becomes the bytes 29 00 00 00. The width follows T, so the argument's type
// decides how many bytes are written.
template <typename T>
std::string LittleEndian(T value) {
  return Bytes(&value, sizeof(value));
}

// The helpers check with EXPECT rather than ASSERT because they return values, and ASSERT works
// only in functions returning void. A test therefore goes on after a helper has failed.
class CrashReportDatabaseTest : public test::TemporaryDirectoryTest {
 protected:
  fs::path Fs(const FilePath& path) const { return fs::path(path.value()); }
  FilePath Reports() const { return base_.Append(L"reports"); }
  FilePath Attachments() const { return base_.Append(L"attachments"); }
  FilePath MetadataPath() const { return base_.Append(L"metadata"); }

  std::unique_ptr<Database> Open() {
    std::unique_ptr<Database> database = Database::Initialize(base_);
    EXPECT_NE(database, nullptr);
    return database;
  }

  // Creates and commits a report holding `content`.
  static UUID Commit(Database* database, const std::string& content = "dump") {
    // The writer is still open when the report is handed over. CommitReport takes ownership, so
    // the report is destroyed and its file closed by the time the UUID is returned.
    std::unique_ptr<Database::WritableReport> report;
    EXPECT_EQ(database->CreateReport(&report), Database::kOk);
    EXPECT_TRUE(report->Writer()->Write(content.data(), content.size()));
    UUID uuid;
    EXPECT_EQ(database->CommitReport(std::move(report), &uuid), Database::kOk);
    return uuid;
  }

  // A failed lookup is recorded as a test failure, but the caller still gets a default Report
  // back.
  static Database::Report Find(Database* database, const UUID& uuid) {
    Database::Report report;
    EXPECT_EQ(database->FindReport(uuid, &report), Database::kOk);
    return report;
  }

  // Keeps the order of the reports, which the ElementsAre checks on the listings rely on.
  static std::vector<UUID> Ids(const std::vector<Database::Report>& reports) {
    std::vector<UUID> ids;
    for (const auto& report : reports) ids.push_back(report.uuid);
    return ids;
  }
  static std::vector<UUID> Pending(Database* database) {
    std::vector<Database::Report> reports;
    EXPECT_EQ(database->GetPendingReports(&reports), Database::kOk);
    return Ids(reports);
  }
  static std::vector<UUID> Completed(Database* database) {
    std::vector<Database::Report> reports;
    EXPECT_EQ(database->GetCompletedReports(&reports), Database::kOk);
    return Ids(reports);
  }

  // The bytes of one metadata entry.
  static std::string Entry(const UUID& uuid, uint32_t name, uint32_t server_id, int64_t created,
                           int64_t attempted, int32_t attempts, int32_t state, uint8_t attributes) {
    // Adds up to 16 + 4 + 4 + 8 + 8 + 4 + 4 + 1 + 7 = 56 bytes. `name` and `server_id` are offsets
    // into the string table that follows the last entry, not the strings themselves.
    return Bytes(&uuid, 16) + LittleEndian(name) + LittleEndian(server_id) + LittleEndian(created) +
           LittleEndian(attempted) + LittleEndian(attempts) + LittleEndian(state) +
           std::string(1, static_cast<char>(attributes)) + std::string(7, '\0');
  }
  // The header is 16 bytes. `count` is written as given, so a damage case can claim more entries
  // than actually follow.
  static std::string Header(uint32_t count, uint32_t version = 1) {
    return "XRBT" + LittleEndian(version) + LittleEndian(count) + std::string(4, '\0');
  }

  // Only names the directory. It does not exist until a test creates it, which
  // RefusesMissingOrFileBase depends on.
  FilePath base_ = Path(L"db");
};

TEST_F(CrashReportDatabaseTest, OpensAndCreatesLayout) {
  std::unique_ptr<Database> database = Open();
  EXPECT_TRUE(fs::is_directory(Fs(Reports())));
  EXPECT_TRUE(fs::is_directory(Fs(Attachments())));
  // Opening creates the directories but leaves the metadata file to the first operation that needs
  // its lock.
  EXPECT_FALSE(fs::exists(Fs(MetadataPath())));
  EXPECT_THAT(Pending(database.get()), IsEmpty());
  // The listing created the file in order to lock it. A file of zero length counts as no records,
  // and as the listing changed nothing, not even a header was written.
  EXPECT_EQ(ReadAll(MetadataPath()), "");
  EXPECT_EQ(database->BasePath(), base_);
  // Opening again finds the directories in place.
  EXPECT_NE(Database::InitializeWithoutCreating(base_), nullptr);
}

TEST_F(CrashReportDatabaseTest, RefusesMissingOrFileBase) {
  {
    ScopedLogCapture capture;
    EXPECT_EQ(Database::InitializeWithoutCreating(base_), nullptr);
    // The message goes on with the system's error text, so only its start is compared.
    EXPECT_THAT(capture.Messages(), ElementsAre(StartsWith("GetFileAttributes ")));
    EXPECT_FALSE(fs::exists(Fs(base_)));
  }
  WriteAll(base_, "file");
  const std::string expected =
      "GetFileAttributes " + base::WideToUtf8(base_.value()) + ": not a directory";
  // Both ways of opening end in the same message. When creation is allowed, CreateDirectory first
  // reports that the name exists, and the attribute check then finds a file there.
  for (bool create : {true, false}) {
    ScopedLogCapture capture;
    EXPECT_EQ(create ? Database::Initialize(base_) : Database::InitializeWithoutCreating(base_),
              nullptr);
    EXPECT_THAT(capture.Messages(), ElementsAre(expected));
  }
}

TEST_F(CrashReportDatabaseTest, MetadataBytesForKnownReports) {
  std::unique_ptr<Database> database = Open();
  const time_t before = time(nullptr);
  const UUID first = Commit(database.get());
  const Database::Report report = Find(database.get(), first);
  // The commit reads the clock itself, so its time is bracketed between two readings instead of
  // being compared with one.
  EXPECT_GE(report.creation_time, before);
  EXPECT_LE(report.creation_time, time(nullptr));
  EXPECT_EQ(report.file_path, Reports().Append(first.ToWideString() + L".dmp"));
  EXPECT_EQ(report.total_size, 4u);

  const std::string name = first.ToString() + ".dmp";
  // The name is 36 characters of UUID plus 4 of extension: it fills offsets 0 to 39 and its NUL is
  // at 40. The empty server id is the lone NUL at 41, so the table is 42 bytes long.
  EXPECT_EQ(ReadAll(MetadataPath()), Header(1) +
                                         Entry(first, 0, 41, report.creation_time, 0, 0, 0, 0) +
                                         name + std::string(2, '\0'));

  // A second report that is skipped and then marked for upload.
  const UUID second = Commit(database.get());
  // Skipping completes the report and marking makes it pending again, so the entry below is back
  // in state 0 and differs from an untouched one only by the attribute value 2.
  ASSERT_EQ(database->SkipUpload(second, 0), Database::kOk);
  ASSERT_EQ(database->MarkForUpload(second), Database::kOk);
  const std::string second_name = second.ToString() + ".dmp";
  // The second report's strings follow the 42 bytes of the first: its name starts at 42, the NUL
  // is at 82 and the empty server id at 83.
  EXPECT_EQ(ReadAll(MetadataPath()),
            Header(2) + Entry(first, 0, 41, report.creation_time, 0, 0, 0, 0) +
                Entry(second, 42, 83, Find(database.get(), second).creation_time, 0, 0, 0, 2) +
                name + std::string(2, '\0') + second_name + std::string(2, '\0'));

  // Removing every record leaves the header alone.
  EXPECT_EQ(database->DeleteReport(first), Database::kOk);
  EXPECT_EQ(database->DeleteReport(second), Database::kOk);
  // With no entries there is no string table either, so just the 16 header bytes remain.
  EXPECT_EQ(ReadAll(MetadataPath()), Header(0));
  EXPECT_THAT(Pending(database.get()), IsEmpty());
}

TEST_F(CrashReportDatabaseTest, DamagedMetadataReadsAsEmpty) {
  std::unique_ptr<Database> database = Open();
  UUID uuid;
  uuid.GenerateRandom();
  const std::string name = uuid.ToString() + ".dmp";
  // The report file has to exist. Otherwise the listing would leave the report out for that
  // reason, and the damage cases would pass without testing the damage.
  WriteAll(Reports().Append(uuid.ToWideString() + L".dmp"), "dump");
  const std::string entry = Entry(uuid, 0, 41, 1, 0, 0, 0, 0);
  const std::string table = name + std::string(2, '\0');
  // At 56 bytes an entry, a count of 76695845 needs 4294967320 bytes, just above 2^32, and is
  // refused as out of range. One entry fewer needs 4294967264, passes that check and fails because
  // the file is too short. The index case uses offset 42 in a table whose last offset is 41.
  const struct {
    const char* name;
    std::string content;
    std::string message;
  } kCases[] = {
      {"short header", Header(1).substr(0, 10), "failed to read header"},
      {"version", Header(1, 2) + entry + table, "unexpected header"},
      {"magic", "XRBU" + Header(1).substr(4) + entry + table, "unexpected header"},
      {"count", Header(76695845) + entry + table, "record size out of range"},
      // Sized from the file before anything is allocated.
      {"count beyond the file", Header(76695844), "failed to read records"},
      {"short records", Header(2) + entry, "failed to read records"},
      {"no table", Header(1) + entry, "bad string table"},
      {"no final nul", Header(1) + entry + name + '\0' + 'x', "bad string table"},
      {"index", Header(1) + Entry(uuid, 0, 42, 1, 0, 0, 0, 0) + table,
       "invalid string table index"},
  };
  // The intact file for comparison.
  WriteAll(MetadataPath(), Header(1) + entry + table);
  // Shows that the handmade bytes are accepted when intact, so an empty list in the loop below
  // comes from the damage.
  EXPECT_THAT(Pending(database.get()), ElementsAre(uuid));
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    WriteAll(MetadataPath(), test_case.content);
    ScopedLogCapture capture;
    EXPECT_THAT(Pending(database.get()), IsEmpty());
    // Looks for the message among all that were logged, since a case may log others as well.
    EXPECT_THAT(capture.Messages(), Contains(test_case.message));
    // Nothing changed, so the damaged file stays as it was.
    EXPECT_EQ(ReadAll(MetadataPath()), test_case.content);
  }
}

TEST_F(CrashReportDatabaseTest, OutOfMemoryWhileReadingKeepsTheRecords) {
  std::unique_ptr<Database> database = Open();
  for (int i = 0; i < 100; ++i) Commit(database.get());
  const std::string intact = ReadAll(MetadataPath());
  {
    // Below the 5,600 bytes of the entries.
    test::ScopedAllocationLimit limit(4096);
    ScopedLogCapture capture;
    std::vector<Database::Report> reports;
    EXPECT_EQ(database->GetPendingReports(&reports), Database::kMetadataUnavailable);
    UUID uuid;
    std::unique_ptr<Database::WritableReport> report;
    // Creating a report needs no metadata, so it works under the limit. Committing has to read the
    // existing records first, fails there, and drops the report together with its file.
    ASSERT_EQ(database->CreateReport(&report), Database::kOk);
    EXPECT_EQ(database->CommitReport(std::move(report), &uuid), Database::kMetadataUnavailable);
    EXPECT_THAT(capture.Messages(), Contains("out of memory reading metadata"));
  }
  // Running out of memory must not be handled like damage, which reads as empty. The commit would
  // then have rewritten the file with its own record in place of the 100.
  EXPECT_EQ(ReadAll(MetadataPath()), intact);
  EXPECT_EQ(Pending(database.get()).size(), 100u);
}

TEST_F(CrashReportDatabaseTest, WriteDropsOnlyBadRecord) {
  std::unique_ptr<Database> database = Open();
  UUID good, bad;
  good.GenerateRandom();
  bad.GenerateRandom();
  const std::string good_name = good.ToString() + ".dmp";
  // A damaged name holding a separator points outside the reports directory.
  const std::string bad_name = "sub\\" + bad.ToString() + ".dmp";
  WriteAll(Reports().Append(good.ToWideString() + L".dmp"), "good");
  fs::create_directories(Fs(Reports().Append(L"sub")));
  WriteAll(Reports().Append(L"sub").Append(bad.ToWideString() + L".dmp"), "bad");
  // The good name takes 40 bytes plus two NULs, so the bad name starts at 42. With its "sub\"
  // prefix it is 44 characters long, which puts its NUL at 86 and its empty server id at 87.
  const uint32_t bad_at = static_cast<uint32_t>(good_name.size()) + 2;
  // The bad record comes first, so the write has to pass over it and still carry on to the good
  // one.
  WriteAll(MetadataPath(), Header(2) +
                               Entry(bad, bad_at, bad_at + bad_name.size() + 1, 7, 0, 0, 0, 0) +
                               Entry(good, 0, good_name.size() + 1, 8, 0, 0, 0, 0) + good_name +
                               std::string(2, '\0') + bad_name + std::string(2, '\0'));
  // Reading accepts the separator in the name, and a file exists at the resulting path, so both
  // records are listed.
  EXPECT_THAT(Pending(database.get()), ElementsAre(bad, good));

  ScopedLogCapture capture;
  // Committing a third report rewrites the whole file, and it is this rewrite that leaves the bad
  // record out and logs why.
  const UUID added = Commit(database.get());
  EXPECT_THAT(
      capture.Messages(),
      ElementsAre(base::WideToUtf8(Reports().Append(L"sub").value()) + "\\" + bad.ToString() +
                  ".dmp expected to start with " + base::WideToUtf8(Reports().value())));
  EXPECT_THAT(Pending(database.get()), ElementsAre(good, added));
  // The 8 comes from the handmade entry, so it shows that the surviving record was carried over
  // with its own fields.
  EXPECT_EQ(Find(database.get(), good).creation_time, 8);
}

TEST_F(CrashReportDatabaseTest, UploadLifecycle) {
  std::unique_ptr<Database> database = Open();
  // Gives the settings a value of their own, so that the check of byte 8 further down can show
  // that recording an upload time leaves it in place.
  ASSERT_TRUE(database->GetSettings()->SetUploadsEnabled(true));
  const UUID uuid = Commit(database.get(), "crash dump");
  EXPECT_THAT(Pending(database.get()), ElementsAre(uuid));

  // Declared after `database` and so destroyed before it, as the destructor of an upload report
  // calls back into the database.
  std::unique_ptr<const Database::UploadReport> upload;
  ASSERT_EQ(database->BeginUpload(uuid, &upload, true), Database::kOk);
  EXPECT_TRUE(upload->report_metrics());
  // One byte more than the 10 that are read, so the content stays NUL-terminated for the string
  // comparison.
  char content[11] = {};
  EXPECT_TRUE(upload->Reader()->ReadExactly(content, 10));
  EXPECT_STREQ(content, "crash dump");
  EXPECT_THAT(Pending(database.get()), IsEmpty());
  std::unique_ptr<const Database::UploadReport> second;
  // These three operations start from the record's state and refuse while an upload is running.
  // Another caller can therefore neither upload the same report twice nor move it away from under
  // the upload.
  EXPECT_EQ(database->BeginUpload(uuid, &second, false), Database::kReportBusy);
  EXPECT_EQ(database->SkipUpload(uuid, 0), Database::kReportBusy);
  EXPECT_EQ(database->MarkForUpload(uuid), Database::kReportBusy);

  const time_t before = time(nullptr);
  ASSERT_EQ(database->RecordUploadResult(upload.get(), true, "server-7"), Database::kOk);
  // The destructor's failed attempt finds the report no longer uploading.
  upload.reset();
  EXPECT_THAT(Completed(database.get()), ElementsAre(uuid));
  const Database::Report done = Find(database.get(), uuid);
  EXPECT_TRUE(done.uploaded);
  EXPECT_EQ(done.server_id, "server-7");
  EXPECT_EQ(done.upload_attempts, 1);
  EXPECT_GE(done.last_upload_attempt_time, before);
  std::string settings = ReadAll(base_.Append(L"settings.dat"));
  int64_t settings_time;
  // The last upload time is at bytes 16 to 23. It comes from the same clock reading as the time in
  // the record, so the two can be compared for equality.
  std::memcpy(&settings_time, &settings[16], 8);
  EXPECT_EQ(settings_time, done.last_upload_attempt_time);
  EXPECT_EQ(settings[8], 1);

  // Starting and skipping both need a pending report, so a completed one is kNotFound to them
  // although its record exists. Marking has a separate status for a report that was uploaded.
  EXPECT_EQ(database->BeginUpload(uuid, &upload, false), Database::kNotFound);
  EXPECT_EQ(database->SkipUpload(uuid, 0), Database::kNotFound);
  EXPECT_EQ(database->MarkForUpload(uuid), Database::kAlreadyUploaded);
  EXPECT_THAT(Completed(database.get()), ElementsAre(uuid));
}

TEST_F(CrashReportDatabaseTest, FailedUploadReturnsToPending) {
  std::unique_ptr<Database> database = Open();
  const UUID uuid = Commit(database.get());
  // The reason, 3 here, has no influence on the result.
  ASSERT_EQ(database->SkipUpload(uuid, 3), Database::kOk);
  EXPECT_THAT(Completed(database.get()), ElementsAre(uuid));
  ASSERT_EQ(database->MarkForUpload(uuid), Database::kOk);
  EXPECT_TRUE(Find(database.get(), uuid).upload_requested);

  std::unique_ptr<const Database::UploadReport> upload;
  ASSERT_EQ(database->BeginUpload(uuid, &upload, false), Database::kOk);
  upload.reset();  // Dropped without a result: a failed attempt.
  EXPECT_THAT(Pending(database.get()), ElementsAre(uuid));
  const Database::Report report = Find(database.get(), uuid);
  EXPECT_FALSE(report.uploaded);
  // The request outlives the failed attempt because the upload report carries a copy of it, taken
  // in BeginUpload, and recording the failure writes that copy back.
  EXPECT_TRUE(report.upload_requested);
  EXPECT_EQ(report.upload_attempts, 1);
  EXPECT_NE(report.last_upload_attempt_time, 0);
}

TEST_F(CrashReportDatabaseTest, UnreadableReportFileDoesNotDeadlockBeginUpload) {
  std::unique_ptr<Database> database = Open();
  const UUID uuid = Commit(database.get());
  const FilePath path = Find(database.get(), uuid).file_path;
  // Held without sharing, so the upload's reader cannot open the file.
  ScopedFileHANDLE holder(CreateFileW(path.value().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(holder.is_valid());
  // The upload report that fails to open records a failed attempt when it is destroyed, and that
  // needs the metadata lock. If it were destroyed while BeginUpload still held the lock, the call
  // would wait on itself and never become ready.
  std::future<Database::OperationStatus> begin = std::async(std::launch::async, [&] {
    std::unique_ptr<const Database::UploadReport> upload;
    return database->BeginUpload(uuid, &upload, false);
  });
  ASSERT_EQ(begin.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(begin.get(), Database::kFileError);
  holder.reset();
  // The attempt is counted once the metadata was released.
  EXPECT_THAT(Pending(database.get()), ElementsAre(uuid));
  EXPECT_EQ(Find(database.get(), uuid).upload_attempts, 1);
}

TEST_F(CrashReportDatabaseTest, WritableReportDeletesUncommittedFile) {
  std::unique_ptr<Database> database = Open();
  std::unique_ptr<Database::WritableReport> report;
  ASSERT_EQ(database->CreateReport(&report), Database::kOk);
  // The path is worked out while the report still exists, because its ID is gone after the reset.
  const fs::path file = Fs(Reports().Append(report->ReportID().ToWideString() + L".dmp"));
  EXPECT_TRUE(fs::exists(file));
  report.reset();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_THAT(Pending(database.get()), IsEmpty());
}

TEST_F(CrashReportDatabaseTest, LookupsSkipOrRejectMissingFiles) {
  std::unique_ptr<Database> database = Open();
  const UUID kept = Commit(database.get());
  const UUID removed = Commit(database.get());
  fs::remove(Fs(Find(database.get(), removed).file_path));
  // A listing passes over a record whose file is gone, while the lookups by UUID below answer
  // kNotFound. Neither removes the record.
  EXPECT_THAT(Pending(database.get()), ElementsAre(kept));
  Database::Report report;
  EXPECT_EQ(database->FindReport(removed, &report), Database::kNotFound);
  EXPECT_EQ(database->SkipUpload(removed, 0), Database::kNotFound);
  UUID unknown;
  unknown.GenerateRandom();
  EXPECT_EQ(database->FindReport(unknown, &report), Database::kNotFound);
  EXPECT_EQ(database->DeleteReport(unknown), Database::kNotFound);
  // A directory in place of the file.
  fs::remove(Fs(Reports().Append(kept.ToWideString() + L".dmp")));
  // Something now exists at the path, but it is not a file. That is told apart from a missing file
  // by its own status.
  fs::create_directory(Fs(Reports().Append(kept.ToWideString() + L".dmp")));
  EXPECT_EQ(database->FindReport(kept, &report), Database::kFileError);
  EXPECT_EQ(database->MarkForUpload(kept), Database::kFileError);
}

TEST_F(CrashReportDatabaseTest, DeleteReportRemovesRecordEvenWhenFileStays) {
  std::unique_ptr<Database> database = Open();
  const UUID uuid = Commit(database.get());
  const FilePath attachments = Attachments().Append(uuid.ToWideString());
  fs::create_directory(Fs(attachments));
  WriteAll(attachments.Append(L"log.txt"), "log");
  const FilePath path = Find(database.get(), uuid).file_path;
  // 4 bytes of dump plus 3 bytes of attachment.
  EXPECT_EQ(Find(database.get(), uuid).total_size, 7u);
  {
    // Shares reading but not deletion, so Windows refuses to delete the file for as long as this
    // handle is open.
    ScopedFileHANDLE holder(CreateFileW(path.value().c_str(), GENERIC_READ, FILE_SHARE_READ,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder.is_valid());
    ScopedLogCapture capture;
    EXPECT_EQ(database->DeleteReport(uuid), Database::kFileError);
    EXPECT_THAT(capture.Messages(),
                ElementsAre(StartsWith("DeleteFile " + base::WideToUtf8(path.value()) + ": ")));
  }
  EXPECT_TRUE(fs::exists(Fs(path)));
  // The record was removed before the file was tried and is not put back, so the file that stays
  // behind is now an orphan.
  EXPECT_EQ(ReadAll(MetadataPath()), Header(0));

  // With no handle in the way, deletion goes on to the attachments, a step that the failed
  // deletion above did not reach.
  const UUID second = Commit(database.get());
  const FilePath second_attachments = Attachments().Append(second.ToWideString());
  fs::create_directory(Fs(second_attachments));
  WriteAll(second_attachments.Append(L"log.txt"), "log");
  EXPECT_EQ(database->DeleteReport(second), Database::kOk);
  EXPECT_FALSE(fs::exists(Fs(second_attachments)));
  EXPECT_FALSE(fs::exists(Fs(Reports().Append(second.ToWideString() + L".dmp"))));
}

TEST_F(CrashReportDatabaseTest, PruneRemovesOrphansAndDeadRecords) {
  std::unique_ptr<Database> database = Open();
  const UUID live = Commit(database.get());
  const UUID gone = Commit(database.get());
  fs::remove(Fs(Find(database.get(), gone).file_path));
  UUID orphan;
  orphan.GenerateRandom();
  const FilePath orphan_file = Reports().Append(orphan.ToWideString() + L".dmp");
  WriteAll(orphan_file, "orphan");
  const FilePath orphan_attachments = Attachments().Append(orphan.ToWideString());
  fs::create_directory(Fs(orphan_attachments));
  WriteAll(orphan_attachments.Append(L"a.txt"), "a");
  // This name and the directory name "abc" below are not UUIDs, so neither can be matched to a
  // report and pruning has to leave both in place.
  WriteAll(Reports().Append(L"notes.txt"), "not a report");
  const FilePath odd_dir = Attachments().Append(L"abc");
  fs::create_directory(Fs(odd_dir));

  // Too young for an age limit of an hour: only the dead record goes.
  EXPECT_EQ(database->PruneDatabase(3600), 1);
  EXPECT_TRUE(fs::exists(Fs(orphan_file)));

  ScopedLogCapture capture;
  // With a limit of 0, a file written in the current second already qualifies. The result is 1 for
  // the orphan file alone: attachments are not counted, and the dead record went in the call
  // before.
  EXPECT_EQ(database->PruneDatabase(0), 1);
  EXPECT_THAT(capture.Messages(), Contains("unexpected attachment dir name abc"));
  EXPECT_FALSE(fs::exists(Fs(orphan_file)));
  EXPECT_FALSE(fs::exists(Fs(orphan_attachments)));
  EXPECT_TRUE(fs::exists(Fs(odd_dir)));
  EXPECT_TRUE(fs::exists(Fs(Reports().Append(L"notes.txt"))));
  EXPECT_THAT(Pending(database.get()), ElementsAre(live));
  EXPECT_EQ(database->PruneDatabase(0), 0);
}

TEST_F(CrashReportDatabaseTest, PruneCountsFilesAndRecordsTogether) {
  std::unique_ptr<Database> database = Open();
  const UUID gone = Commit(database.get());
  fs::remove(Fs(Find(database.get(), gone).file_path));
  UUID orphan;
  orphan.GenerateRandom();
  WriteAll(Reports().Append(orphan.ToWideString() + L".dmp"), "orphan");
  // One orphan file plus one dead record.
  EXPECT_EQ(database->PruneDatabase(0), 2);
  EXPECT_EQ(ReadAll(MetadataPath()), Header(0));
}

TEST_F(CrashReportDatabaseTest, TwoProcessesCommitWithoutLosingRecords) {
  // Creates the directories before the children start. The database object can be dropped at once,
  // because the reports live on disk.
  Open();
  constexpr int kEach = 15;
  test::ChildProcess first({L"--commit-reports", base_.value(), std::to_wstring(kEach)});
  test::ChildProcess second({L"--commit-reports", base_.value(), std::to_wstring(kEach)});
  std::unique_ptr<Database> database = Open();
  std::vector<UUID> own;
  // Commits while the children do the same, so three processes take turns rewriting one file. A
  // rewrite based on an outdated read would drop another process's record and leave fewer than 3 *
  // 15 = 45.
  for (int i = 0; i < kEach; ++i) own.push_back(Commit(database.get()));
  EXPECT_EQ(first.Finish(), 0u);
  EXPECT_EQ(second.Finish(), 0u);

  const std::vector<UUID> pending = Pending(database.get());
  EXPECT_EQ(pending.size(), 3u * kEach);
  // Checks that the 45 records are different ones, so a duplicate cannot make up for a lost
  // record.
  std::set<std::string> distinct;
  for (const UUID& uuid : pending) distinct.insert(uuid.ToString());
  EXPECT_EQ(distinct.size(), pending.size());
  for (const UUID& uuid : own) EXPECT_THAT(pending, Contains(uuid));
}

TEST_F(CrashReportDatabaseTest, SettingsLockIsTakenUnderMetadataLock) {
  std::unique_ptr<Database> database = Open();
  // Gets the one-time initialization done before a child locks the settings file, so the wait seen
  // later belongs to the update of the upload time.
  database->GetSettings();
  const UUID uuid = Commit(database.get());
  const UUID other = Commit(database.get());

  // Another process holding the metadata makes operations wait.
  {
    test::ChildProcess holder({L"--hold-lock", MetadataPath().value(), L"exclusive"});
    // The child has to hold the lock before the listing starts, or the listing could finish
    // without waiting.
    ASSERT_TRUE(holder.WaitUntilReady());
    std::future<std::vector<UUID>> pending =
        std::async(std::launch::async, [&] { return Pending(database.get()); });
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_EQ(holder.Finish(), 0u);
    EXPECT_THAT(pending.get(), ElementsAre(uuid, other));
  }

  // While the settings are held elsewhere, recording a result waits on them
  // with the metadata locked, so a second operation waits as well.
  std::unique_ptr<const Database::UploadReport> upload;
  ASSERT_EQ(database->BeginUpload(uuid, &upload, false), Database::kOk);
  // A shared lock is enough here, because the update of the settings has to wait for readers too.
  test::ChildProcess holder({L"--hold-lock", base_.Append(L"settings.dat").value(), L"shared"});
  ASSERT_TRUE(holder.WaitUntilReady());
  std::future<Database::OperationStatus> record = std::async(
      std::launch::async, [&] { return database->RecordUploadResult(upload.get(), true, "id"); });
  EXPECT_EQ(record.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  // `other` has no part in the upload, so what this call waits for can only be the metadata lock
  // that the recording call holds.
  std::future<Database::OperationStatus> skip =
      std::async(std::launch::async, [&] { return database->SkipUpload(other, 0); });
  EXPECT_EQ(skip.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_EQ(holder.Finish(), 0u);
  EXPECT_EQ(record.get(), Database::kOk);
  EXPECT_EQ(skip.get(), Database::kOk);
  upload.reset();
  EXPECT_THAT(Completed(database.get()), ElementsAre(uuid, other));
}

}  // namespace
}  // namespace tumbrex
