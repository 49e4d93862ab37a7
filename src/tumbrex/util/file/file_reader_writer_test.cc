/*
 * Tests the file readers and writers on real files in a temporary directory, and on one fake
 * writer that touches no file. Most tests write through one object and then check the bytes on
 * disk or the values returned. ScopedLogCapture collects log lines, so expected failures are
 * checked by message as well as by result. The captures sit in narrow scopes where only part of a
 * test is meant to log.
 */
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mini_sorrelite/base/testing/scoped_log_capture.h"
#include "tumbrex/util/file/file_reader.h"
#include "tumbrex/util/file/file_writer.h"
#include "tumbrex/util/testing/temporary_directory_test_base.h"

namespace tumbrex {
namespace {

using ::base::FilePath;
using ::base::testing::ScopedLogCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class FileReaderWriterTest : public test::TemporaryDirectoryTest {};

// Records each piece and fails the second.
class FailingSecondWrite : public WeakFileHandleFileWriter {
 public:
  // Counts the piece before deciding, so the failing one is recorded too. The base class's handle
  // stays invalid and is never used.
  bool Write(const void* data, size_t size) override {
    pieces.emplace_back(static_cast<const char*>(data), size);
    return pieces.size() != 2;
  }
  std::vector<std::string> pieces;
};

TEST_F(FileReaderWriterTest, WriteIoVecStopsAtTheFirstFailedPiece) {
  FailingSecondWrite writer;
  std::vector<WritableIoVec> iovecs = {{"one", 3}, {"two", 3}, {"three", 5}};
  // WriteIoVec calls the virtual Write for each piece, so the override sees them. "three" must
  // never arrive, since the loop ends at the failure of "two".
  EXPECT_FALSE(writer.WriteIoVec(&iovecs));
  EXPECT_THAT(writer.pieces, ElementsAre("one", "two"));
}

TEST_F(FileReaderWriterTest, WriteIoVecWritesPiecesInOrderAndRefusesAnEmptyList) {
  const FilePath path = Path(L"pieces");
  FileWriter writer;
  ASSERT_TRUE(writer.Open(path, FileWriteMode::kCreateNew, FilePermissions::kOwnerOnly));
  std::vector<WritableIoVec> empty;
  {
    ScopedLogCapture capture;
    EXPECT_FALSE(writer.WriteIoVec(&empty));
    EXPECT_THAT(capture.Messages(), ElementsAre("WriteIoVec(): no iovecs"));
  }
  // The empty middle piece must count as a success, or "cde" would not be written.
  std::vector<WritableIoVec> iovecs = {{"ab", 2}, {"", 0}, {"cde", 3}};
  EXPECT_TRUE(writer.WriteIoVec(&iovecs));
  // The file holds "abcde" here. Writing one byte at position 1 replaces the "b" and leaves the
  // rest, which gives "aXcde".
  EXPECT_EQ(writer.Seek(1, SEEK_SET), 1);
  EXPECT_TRUE(writer.Write("X", 1));
  writer.Close();
  EXPECT_EQ(ReadAll(path), "aXcde");
}

TEST_F(FileReaderWriterTest, FailedOpenLeavesTheWriterReusable) {
  const FilePath existing = Path(L"existing");
  // The temporary stream is destroyed at the end of the statement, so the data is flushed and the
  // file closed before the writer tries to open it.
  std::ofstream(std::filesystem::path(existing.value())) << "keep";
  FileWriter writer;
  {
    ScopedLogCapture capture;
    // kCreateNew must refuse a file that exists. The writer is left with no file open, so the next
    // Open passes its check.
    EXPECT_FALSE(writer.Open(existing, FileWriteMode::kCreateNew, FilePermissions::kOwnerOnly));
    EXPECT_THAT(capture.Messages(), ElementsAre(StartsWith("CreateFile ")));
  }
  ASSERT_TRUE(writer.Open(Path(L"other"), FileWriteMode::kCreateNew, FilePermissions::kOwnerOnly));
  EXPECT_TRUE(writer.Write("new", 3));
  writer.Close();
  EXPECT_EQ(ReadAll(existing), "keep");
  EXPECT_EQ(ReadAll(Path(L"other")), "new");
}

TEST_F(FileReaderWriterTest, ClosedWriterFailsWritesAndOpensAgain) {
  FileWriter writer;
  ASSERT_TRUE(writer.Open(Path(L"a"), FileWriteMode::kCreateAlways, FilePermissions::kOwnerOnly));
  writer.Close();
  {
    ScopedLogCapture capture;
    // Close gave the inner writer the invalid handle, so the write reaches the system and fails
    // there, with a single log line.
    EXPECT_FALSE(writer.Write("x", 1));
    EXPECT_THAT(capture.Messages(), ElementsAre(StartsWith("WriteFile: ")));
  }
  ASSERT_TRUE(writer.Open(Path(L"b"), FileWriteMode::kCreateAlways, FilePermissions::kOwnerOnly));
  EXPECT_TRUE(writer.Write("y", 1));
}

TEST_F(FileReaderWriterTest, MisuseIsFatal) {
  // While the capture is active a failed CHECK is recorded and execution goes on, which lets one
  // test cover both misuses.
  ScopedLogCapture capture;
  FileWriter writer;
  writer.Close();
  FileReader reader;
  const FilePath path = Path(L"twice");
  std::ofstream(std::filesystem::path(path.value())) << "x";
  ASSERT_TRUE(reader.Open(path));
  reader.Open(path);
  const auto lines = capture.Lines();
  // Exactly two lines: past its failed check, neither the Close nor the second Open logs anything
  // else.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].message, "Check failed: file_.is_valid(). ");
  EXPECT_EQ(lines[1].message, "Check failed: !file_.is_valid(). ");
  for (const auto& line : lines) EXPECT_EQ(line.severity, logging::LOG_FATAL);
}

TEST_F(FileReaderWriterTest, ReaderReadsSeeksAndReadsExactly) {
  const FilePath path = Path(L"data");
  std::ofstream(std::filesystem::path(path.value()), std::ios::binary) << "0123456789";
  FileReader reader;
  {
    ScopedLogCapture capture;
    EXPECT_FALSE(reader.Open(Path(L"missing")));
    EXPECT_THAT(capture.Messages(), ElementsAre(StartsWith("CreateFile ")));
  }
  ASSERT_TRUE(reader.Open(path));
  EXPECT_EQ(reader.Seek(0, SEEK_END), 10);
  EXPECT_EQ(reader.Seek(2, SEEK_SET), 2);
  char buffer[16];
  // The position moves on with each read: 3 bytes from position 2 give "234", the next 5 give
  // "56789", and the read after that is at the end and returns 0.
  EXPECT_EQ(reader.Read(buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "234");
  EXPECT_TRUE(reader.ReadExactly(buffer, 5));
  EXPECT_EQ(std::string(buffer, 5), "56789");
  EXPECT_EQ(reader.Read(buffer, sizeof(buffer)), 0);
  ScopedLogCapture capture;
  EXPECT_EQ(reader.Seek(0, SEEK_SET), 0);
  // Asks for one byte more than the file holds, so the loop gets 10 bytes and then the end.
  EXPECT_FALSE(reader.ReadExactly(buffer, 11));
  EXPECT_THAT(capture.Messages(), ElementsAre("ReadExactly: expected 11, observed 10"));
  reader.Close();
  EXPECT_EQ(reader.Read(buffer, 1), -1);
}

TEST_F(FileReaderWriterTest, WeakObjectsUseAHandleTheyDoNotOwn) {
  const FilePath path = Path(L"weak");
  FileWriter owner;
  ASSERT_TRUE(owner.Open(path, FileWriteMode::kCreateNew, FilePermissions::kOwnerOnly));
  // A second handle is needed because FileWriter opens its own for writing only. It must share
  // write access, since the owner's handle, still open, already has it.
  HANDLE handle =
      CreateFileW(path.value().c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  {
    WeakFileHandleFileWriter writer(handle);
    EXPECT_TRUE(writer.Write("weak", 4));
    WeakFileHandleFileReader reader(handle);
    // Writer and reader share one handle and so one position, which stands at 4 after the write.
    // Without this seek the read would return 0.
    EXPECT_EQ(reader.Seek(0, SEEK_SET), 0);
    char buffer[4];
    EXPECT_EQ(reader.Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "weak");
  }
  DWORD flags;
  // This call fails on a closed handle, so success shows that neither weak object closed it when
  // the scope ended.
  EXPECT_TRUE(GetHandleInformation(handle, &flags)) << "still open";
  CloseHandle(handle);
}

}  // namespace
}  // namespace tumbrex
