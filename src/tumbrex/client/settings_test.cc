/*
 * Checks the settings file both through the Settings methods and as raw bytes on disk, so that a
 * change to the file format shows up even when reading and writing still agree with each other.
 * The tests cover creation, single-field updates, repair of damaged content, a missing file, and
 * locking against a child process. They share one file path inside a temporary directory. Byte
 * offsets follow Settings::Data: options at 8, upload time at 16, client identifier at 24.
 */
#include "tumbrex/client/settings.h"

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mini_sorrelite/base/testing/scoped_log_capture.h"
#include "tumbrex/util/testing/child_process.h"
#include "tumbrex/util/testing/temporary_directory_test_base.h"

namespace tumbrex {
namespace {

using ::base::FilePath;
using ::base::testing::ScopedLogCapture;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class SettingsTest : public test::TemporaryDirectoryTest {
 protected:
  std::string ReadFile() const { return ReadAll(path_); }
  void WriteFile(const std::string& content) const { WriteAll(path_, content); }

  // The identifier follows four 4-byte fields and one 8-byte time: 4 * 4 + 8 = 24. The input must
  // hold at least 40 bytes.
  static UUID ClientIdOf(const std::string& bytes) {
    UUID uuid;
    std::memcpy(&uuid, bytes.data() + 24, sizeof(uuid));
    return uuid;
  }

  FilePath path_ = Path(L"settings.dat");
};

TEST_F(SettingsTest, InitializeWritesFreshRecordSilently) {
  Settings settings;
  {
    ScopedLogCapture capture;
    ASSERT_TRUE(settings.Initialize(path_));
    EXPECT_THAT(capture.Messages(), IsEmpty());
  }
  const std::string bytes = ReadFile();
  ASSERT_EQ(bytes.size(), 40u);
  // "tsbT" is the magic 0x54627374 in little-endian order. The explicit length 8 is needed because
  // the text contains NULs; the 16 zero bytes are options, reserved and upload time.
  EXPECT_EQ(bytes.substr(0, 24), std::string("tsbT\x01\0\0\0", 8) + std::string(16, '\0'));
  const UUID client_id = ClientIdOf(bytes);
  EXPECT_NE(client_id, UUID());
  // The top four bits hold the UUID version, 4 for random; the next check is for the variant bits
  // 10.
  EXPECT_EQ(client_id.time_hi_and_version >> 12, 4);
  EXPECT_EQ(client_id.clock_seq_hi_and_reserved & 0xC0, 0x80);

  UUID read;
  EXPECT_TRUE(settings.GetClientID(&read));
  EXPECT_EQ(read, client_id);
  // A second object over the same file keeps the identifier.
  Settings other;
  ASSERT_TRUE(other.Initialize(path_));
  EXPECT_TRUE(other.GetClientID(&read));
  EXPECT_EQ(read, client_id);
}

TEST_F(SettingsTest, UpdatesChangeOnlyTheirField) {
  Settings settings;
  ASSERT_TRUE(settings.Initialize(path_));
  const std::string fresh = ReadFile();

  ASSERT_TRUE(settings.SetUploadsEnabled(true));
  std::string expected = fresh;
  expected[8] = 1;
  EXPECT_EQ(ReadFile(), expected);
  ASSERT_TRUE(settings.SetUploadsEnabled(false));
  EXPECT_EQ(ReadFile(), fresh);

  ASSERT_TRUE(settings.SetLastUploadTime(0x0102030405060708));
  expected = fresh;
  // Eight different byte values, so a wrong byte order or a truncated time would be noticed.
  std::memcpy(&expected[16], "\x08\x07\x06\x05\x04\x03\x02\x01", 8);
  EXPECT_EQ(ReadFile(), expected);
}

TEST_F(SettingsTest, DamagedFileIsReplacedWithFreshRecord) {
  // Uploads are on and the identifier is sixteen 0x11 bytes, so anything carried over from a
  // damaged record can be told from fresh content.
  std::string valid(40, '\0');
  std::memcpy(&valid[0], "tsbT\x01\0\0\0\x01", 9);  // Uploads enabled.
  std::memset(&valid[24], 0x11, 16);
  const struct {
    const char* name;
    std::string content;
    std::string message;
  } kCases[] = {
      {"short", valid.substr(0, 39), "ReadExactly: expected 40, observed 39"},
      {"magic", "xsbT" + valid.substr(4), "Settings magic is not 1415738228"},
      {"version", valid.substr(0, 4) + std::string("\x02\0\0\0", 4) + valid.substr(8),
       "Settings version is not 1"},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    Settings settings;
    // Initialized before the damage is written, so the repair has to happen in the later calls and
    // not here.
    ASSERT_TRUE(settings.Initialize(path_));
    WriteFile(test_case.content);
    UUID client_id;
    {
      ScopedLogCapture capture;
      ASSERT_TRUE(settings.GetClientID(&client_id));
      // Contains, not an exact list: the read logs the fault, and the recovery reads the file
      // again under its own lock and logs it once more.
      EXPECT_THAT(capture.Messages(), Contains(test_case.message));
    }
    const std::string repaired = ReadFile();
    ASSERT_EQ(repaired.size(), 40u);
    EXPECT_EQ(repaired.substr(0, 24), std::string("tsbT\x01\0\0\0", 8) + std::string(16, '\0'));
    EXPECT_EQ(ClientIdOf(repaired), client_id);
    EXPECT_NE(client_id, ClientIdOf(valid));

    // An update repairs as well and keeps nothing of the damaged record.
    WriteFile(test_case.content);
    ASSERT_TRUE(settings.SetLastUploadTime(5));
    const std::string updated = ReadFile();
    ASSERT_EQ(updated.size(), 40u);
    // The damaged record had this bit set, so zero shows that the update started from a fresh
    // record.
    EXPECT_EQ(updated[8], 0);
    EXPECT_EQ(updated[16], 5);
    EXPECT_NE(ClientIdOf(updated), ClientIdOf(valid));
  }
}

TEST_F(SettingsTest, GetClientIdDoesNotCreateMissingFile) {
  Settings settings;
  UUID client_id;
  ScopedLogCapture capture;
  EXPECT_FALSE(settings.GetClientID(&client_id));
  // Exactly one message: a failed read-only open returns at once, without trying a recovery that
  // would open the file again.
  EXPECT_THAT(capture.Messages(), ElementsAre(StartsWith("CreateFile ")));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path_.value())));
}

TEST_F(SettingsTest, ReadsShareAndUpdatesWaitForOtherProcess) {
  Settings settings;
  ASSERT_TRUE(settings.Initialize(path_));

  test::ChildProcess reader({L"--hold-lock", path_.value(), L"shared"});
  ASSERT_TRUE(reader.WaitUntilReady());
  UUID client_id;
  EXPECT_TRUE(settings.GetClientID(&client_id));
  // launch::async is needed for a thread of its own; a deferred task would not run until get().
  std::future<bool> update =
      std::async(std::launch::async, [&settings] { return settings.SetUploadsEnabled(true); });
  // Still waiting after 300 ms means that the exclusive lock is held up by the reader.
  EXPECT_EQ(update.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  // The reader must end before get(), which otherwise would wait for an update that cannot get its
  // lock.
  EXPECT_EQ(reader.Finish(), 0u);
  EXPECT_TRUE(update.get());
  EXPECT_EQ(ReadFile()[8], 1);
}

}  // namespace
}  // namespace tumbrex
