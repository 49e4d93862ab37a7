/*
 * Exercises SendToCrashHandlerServer against real named pipes served from threads of the same
 * process. OneShotServer answers a single client with a reply of a chosen size or keeps silent,
 * and the busy-pipe tests build their own single-instance pipe and occupy it with a second client.
 * Each test makes a fresh pipe name, sends the fixed message from Registration, and checks the
 * result along with the reply, the captured log lines or the elapsed time.
 */
#include "tumbrex/util/win/registration_client.h"

#include <windows.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mini_sorrelite/base/testing/scoped_log_capture.h"
#include "mini_sorrelite/base/utf_string_conversions.h"
#include "tumbrex/util/win/named_pipe_instance.h"
#include "tumbrex/util/win/pipe_name.h"
#include "tumbrex/util/win/scoped_handle.h"

namespace tumbrex {
namespace {

using ::base::testing::ScopedLogCapture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The process id and random letters keep names apart between runs and tests. This matters because
// OneShotServer asks for the first instance of its pipe, which fails when the name is already
// taken.
std::wstring UniquePipeName() {
  return base::Utf8ToWide("\\\\.\\pipe\\tumbrex_test_" + std::to_string(GetCurrentProcessId()) +
                          "_" + RandomString());
}

// Every byte within a multi-byte address or process id differs, so a swapped byte order or a
// shifted field shows up in the bytes that the server receives.
ClientToServerMessage Registration() {
  ClientToServerMessage message = {};
  message.type = ClientToServerMessage::kRegistrationRequest;
  message.version = ClientToServerMessage::kRegistrationVersion;
  message.client_pid = 0x01020304;
  message.crash_exception_info_address = 0x1112131415161718;
  message.non_crash_exception_info_address = 0x2122232425262728;
  message.debug_critical_section_address = 0x3132333435363738;
  return message;
}

// One pipe instance served on a thread: it reads one request and answers
// with `reply_size` bytes of 0x41, 0x42, ... (none when 0), or keeps the
// client waiting until the test ends when `reply_size` is negative.
class OneShotServer {
 public:
  // The thread starts in the body, after the pipe and the event exist, because Serve uses both at
  // once.
  OneShotServer(const std::wstring& name, int reply_size)
      : pipe_(CreateNamedPipeInstance(name, /*first_instance=*/true)),
        stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    thread_ = std::thread([this, reply_size] { Serve(reply_size); });
  }
  // The event releases only a server that keeps its client waiting. Serve must be finished before
  // the members go, since it uses them until it returns.
  ~OneShotServer() {
    SetEvent(stop_.get());
    thread_.join();
  }

  bool valid() const { return pipe_.is_valid(); }
  // The request's bytes as received.
  std::string request() const { return request_; }

 private:
  void Serve(int reply_size) {
    // A client may connect between the pipe's creation and this call. ConnectNamedPipe then fails
    // with ERROR_PIPE_CONNECTED, which still means that a client is there.
    if (!ConnectNamedPipe(pipe_.get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
    // Larger than the 36-byte request, so a request that is too long would be recorded with its
    // extra bytes.
    char buffer[64];
    DWORD read = 0;
    if (ReadFile(pipe_.get(), buffer, sizeof(buffer), &read, nullptr)) request_.assign(buffer, read);
    if (reply_size < 0) {
      WaitForSingleObject(stop_.get(), INFINITE);
    } else if (reply_size > 0) {
      std::string reply;
      for (int i = 0; i < reply_size; ++i) reply.push_back(static_cast<char>('A' + i));
      DWORD written = 0;
      WriteFile(pipe_.get(), reply.data(), reply_size, &written, nullptr);
      // Disconnecting discards whatever the client has not read, so the flush first waits for the
      // client to take the reply or close its end.
      FlushFileBuffers(pipe_.get());
    }
    DisconnectNamedPipe(pipe_.get());
  }

  ScopedFileHANDLE pipe_;
  ScopedKernelHANDLE stop_;
  std::string request_;
  std::thread thread_;
};

TEST(SendToCrashHandlerServerTest, SendsThe36RequestBytesAndReadsTheReply) {
  const std::wstring name = UniquePipeName();
  ServerToClientMessage reply = {};
  std::string request;
  {
    // The inner scope joins the server thread before the comparisons; the request is copied out
    // because it goes away with the server.
    OneShotServer server(name, 12);
    ASSERT_TRUE(server.valid());
    EXPECT_TRUE(SendToCrashHandlerServer(name, Registration(), &reply, 5000));
    // The server has read the request before it replied.
    request = server.request();
  }
  // The explicit length is needed because the text starts with a zero byte, where a plain C string
  // would end. The fields add up to 4 + 4 + 4 + 3 * 8 = 36.
  const std::string expected(
      "\x00\x00\x00\x00"
      "\x01\x00\x00\x00"
      "\x04\x03\x02\x01"
      "\x18\x17\x16\x15\x14\x13\x12\x11"
      "\x28\x27\x26\x25\x24\x23\x22\x21"
      "\x38\x37\x36\x35\x34\x33\x32\x31",
      36);
  EXPECT_EQ(request, expected);
  // The reply's bytes run from 0x41 to 0x4C. The first four, 41 42 43 44, read as a little-endian
  // integer give 0x44434241.
  EXPECT_EQ(reply.crash_request_event, 0x44434241);
  EXPECT_EQ(reply.dump_request_event, 0x48474645);
  EXPECT_EQ(reply.dump_done_event, 0x4C4B4A49);
}

TEST(SendToCrashHandlerServerTest, AnyReplyButTwelveBytesFails) {
  struct Case {
    int reply_size;
    const char* log_start;
  };
  // A short message is a successful exchange that the client rejects by its size, while a missing
  // or overlong one makes the exchange itself fail, so only the first has a fixed text.
  const Case cases[] = {
      {8, "TransactNamedPipe: expected 12, observed 8"},
      {0, "TransactNamedPipe"},   // Closed without a reply.
      {16, "TransactNamedPipe"},  // More than a reply holds.
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.reply_size);
    const std::wstring name = UniquePipeName();
    OneShotServer server(name, test_case.reply_size);
    ScopedLogCapture capture;
    ServerToClientMessage reply = {7, 7, 7};
    EXPECT_FALSE(SendToCrashHandlerServer(name, Registration(), &reply, 5000));
    EXPECT_THAT(capture.Messages(), ElementsAre(StartsWith(test_case.log_start)));
    EXPECT_EQ(reply.crash_request_event, 7);  // Untouched.
  }
}

TEST(SendToCrashHandlerServerTest, SilentServerFailsAtTheDeadline) {
  const std::wstring name = UniquePipeName();
  // The negative size holds the connection open without a reply, so only the client's own deadline
  // can end the call.
  OneShotServer server(name, -1);
  ScopedLogCapture capture;
  ServerToClientMessage reply;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SendToCrashHandlerServer(name, Registration(), &reply, 300));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The lower bound sits below 300 because the tick count behind the deadline advances in coarse
  // steps; the upper bound leaves room for a slow machine.
  EXPECT_GE(elapsed, std::chrono::milliseconds(250));
  EXPECT_LT(elapsed, std::chrono::seconds(20));
  EXPECT_THAT(capture.Messages(), ElementsAre("TransactNamedPipe: timed out"));
}

// With no such pipe the open fails with an error other than ERROR_PIPE_BUSY, so the client must
// not wait. The 20-second bound lies well under the 60-second timeout.
TEST(SendToCrashHandlerServerTest, UnservedPipeFailsAtOnce) {
  ScopedLogCapture capture;
  ServerToClientMessage reply;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SendToCrashHandlerServer(UniquePipeName(), Registration(), &reply, 60000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_THAT(capture.Messages(), ElementsAre(StartsWith("CreateFile: ")));
}

TEST(SendToCrashHandlerServerTest, BusyPipeIsWaitedForUntilAnInstanceIsFree) {
  const std::wstring name = UniquePipeName();
  // A single instance, taken by another client for a while.
  ScopedFileHANDLE server(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX,
                                           PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                           1, 512, 512, 0, nullptr));
  ASSERT_TRUE(server.is_valid());
  // This client takes the only instance, so the next open gets ERROR_PIPE_BUSY.
  ScopedFileHANDLE other(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(other.is_valid());
  std::thread serve([&] {
    // Holds the pipe long enough for the call below to find it busy. The instance must then be
    // disconnected from the old client before it can accept another.
    Sleep(300);
    other.reset();
    DisconnectNamedPipe(server.get());
    if (!ConnectNamedPipe(server.get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
    char request[36];
    DWORD count = 0;
    ReadFile(server.get(), request, sizeof(request), &count, nullptr);
    // The remaining bytes are zero, so the first little-endian field reads as 1.
    const char reply[12] = {1};
    WriteFile(server.get(), reply, sizeof(reply), &count, nullptr);
    FlushFileBuffers(server.get());
  });
  ServerToClientMessage reply = {};
  // A failure here must not leave the test early: destroying a thread that was not joined ends the
  // process.
  EXPECT_TRUE(SendToCrashHandlerServer(name, Registration(), &reply, 10000));
  serve.join();
  EXPECT_EQ(reply.crash_request_event, 1);
}

TEST(SendToCrashHandlerServerTest, BusyPipeFailsAtTheDeadline) {
  const std::wstring name = UniquePipeName();
  ScopedFileHANDLE server(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX,
                                           PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                           1, 512, 512, 0, nullptr));
  ScopedFileHANDLE other(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(other.is_valid());
  ScopedLogCapture capture;
  ServerToClientMessage reply;
  EXPECT_FALSE(SendToCrashHandlerServer(name, Registration(), &reply, 300));
  ASSERT_EQ(capture.Messages().size(), 1u);
  // Either WaitNamedPipe fails by itself or the loop finds no time left, and the texts differ
  // after this prefix.
  EXPECT_THAT(capture.Messages()[0], StartsWith("WaitNamedPipe"));
}

}  // namespace
}  // namespace tumbrex
