/*
 * Tests the client side of the crash handler connection without ever launching a handler program.
 * The client tests check how the calls fail: the process-wide crash-time state must keep its
 * load-time values, and the captured log lines must match. The remaining tests exercise the parts
 * of a start separately, namely the creation of the named pipe and the building of the command
 * line. Command lines with quoting are split again by Windows before the comparison, so those
 * checks do not depend on the quoting style.
 */
#include "tumbrex/client/tumbrex_client.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cwctype>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mini_sorrelite/base/testing/scoped_log_capture.h"
#include "tumbrex/client/capture_context.h"
#include "tumbrex/client/crash_time_state.h"
#include "tumbrex/client/internal/handler_command_line.h"
#include "tumbrex/client/internal/handler_start.h"

namespace tumbrex {
namespace {

using ::base::testing::ScopedLogCapture;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// CommandLineToArgvW returns the pointer array and its strings in one block, so one LocalFree
// after the copy releases everything. It must not be given an empty string, for which it returns
// the path of the current executable instead.
std::vector<std::wstring> SplitCommandLine(const std::wstring& command_line) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(command_line.c_str(), &count);
  std::vector<std::wstring> result(arguments, arguments + count);
  LocalFree(arguments);
  return result;
}

// This test process never starts or attaches to a handler, so the
// crash-time state stays as it was at load.
TEST(CrashTimeStateTest, NotConnectedAtLoad) {
  EXPECT_EQ(g_crash_request_event, INVALID_HANDLE_VALUE);
  EXPECT_EQ(g_wer_context.dump_request_event, INVALID_HANDLE_VALUE);
  EXPECT_EQ(g_wer_context.dump_done_event, INVALID_HANDLE_VALUE);
  EXPECT_EQ(g_wer_context.version, 1);
  // The block embeds a CONTEXT, which x64 Windows requires to be 16-byte aligned.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&g_wer_context) % 16, 0u);
  EXPECT_EQ(g_handler_start_state.load(), kPending);

  // Both calls must return at the check of the events. DumpWithoutCrash would otherwise go on to a
  // lock that exists only after a start or attach has prepared it.
  ScopedLogCapture capture;
  CONTEXT context;
  CaptureCpuContext(&context);
  TumbrexClient::DumpWithoutCrash(context);
  EXPECT_FALSE(TumbrexClient::RegisterWerModule(L"C:\\Faultcatch.dll"));
  EXPECT_THAT(capture.Messages(), ElementsAre("not connected", "not connected"));
}

TEST(TumbrexClientTest, AttachRefusesNonLocalPipesAndFailsOnUnservedOnes) {
  TumbrexClient client;
  {
    ScopedLogCapture capture;
    EXPECT_FALSE(client.AttachToHandlerPipe(L"\\\\server\\pipe\\tumbrex_1_ABC"));
    EXPECT_FALSE(client.AttachToHandlerPipe(L"\\\\.\\pipe\\..\\x"));
    EXPECT_THAT(capture.Messages(),
                ElementsAre("AttachToHandlerPipe: not a local pipe name: \\\\server\\pipe\\tumbrex_1_ABC",
                            "AttachToHandlerPipe: not a local pipe name: \\\\.\\pipe\\..\\x"));
    EXPECT_EQ(client.GetHandlerPipeName(), L"");
  }
  ScopedLogCapture capture;
  // The name passes the local check, so the attempt gets as far as opening the pipe and fails
  // there.
  EXPECT_FALSE(client.AttachToHandlerPipe(L"\\\\.\\pipe\\tumbrex_nobody_serves_this"));
  EXPECT_THAT(capture.Messages(), ElementsAre(StartsWith("CreateFile: ")));
  // Nothing but the name changes.
  EXPECT_EQ(client.GetHandlerPipeName(), L"\\\\.\\pipe\\tumbrex_nobody_serves_this");
  EXPECT_EQ(g_handler_start_state.load(), kPending);
  EXPECT_EQ(g_crash_request_event, INVALID_HANDLE_VALUE);
}

TEST(HandlerStartTest, PipeNameHoldsPidAndSixteenCapitals) {
  std::wstring name;
  ScopedFileHANDLE pipe;
  ASSERT_TRUE(CreatePipe(&name, &pipe));
  EXPECT_TRUE(pipe.is_valid());
  // For process 1234 the prefix is \\.\pipe\tumbrex_1234_ and the 16 random letters follow it
  // directly.
  const std::wstring prefix = L"\\\\.\\pipe\\tumbrex_" + std::to_wstring(GetCurrentProcessId()) + L"_";
  ASSERT_EQ(name.size(), prefix.size() + 16);
  EXPECT_EQ(name.substr(0, prefix.size()), prefix);
  for (wchar_t c : name.substr(prefix.size())) EXPECT_TRUE(c >= L'A' && c <= L'Z') << name;
}

// The map compares keys as unsigned bytes, so Alpha (0x41) comes before ver (0x76) and zeta
// (0x7A), and the accented key, which starts with 0xC3, comes last.
TEST(HandlerCommandLineTest, ArgumentsInOrderWithAnnotationsSortedByKey) {
  const std::wstring command_line = internal::BuildHandlerCommandLine(
      base::FilePath(L"C:\\Program Files\\h\\tumbrex_handler.exe"),
      base::FilePath(L"C:\\data dir\\Tumbrex\\"), "https://example.test/cr/report",
      {{"zeta", "last"}, {"Alpha", "a b"}, {"\xC3\xA9t\xC3\xA9", "x"}, {"ver", "1.0"}},
      {"--no-rate-limit"}, {base::FilePath(L"C:\\logs\\one.txt"), base::FilePath(L"D:\\two")});
  EXPECT_THAT(SplitCommandLine(command_line),
              ElementsAre(L"C:\\Program Files\\h\\tumbrex_handler.exe", L"--no-rate-limit",
                          L"--database=C:\\data dir\\Tumbrex\\",
                          L"--url=https://example.test/cr/report", L"--annotation=Alpha=a b",
                          L"--annotation=ver=1.0", L"--annotation=zeta=last",
                          L"--annotation=\u00E9t\u00E9=x", L"--attachment=C:\\logs\\one.txt",
                          L"--attachment=D:\\two"));
}

TEST(HandlerCommandLineTest, EmptyDatabaseAndUrlAreLeftOut) {
  // An empty annotation value is still written, as a bare trailing equals sign, unlike an empty
  // database or URL.
  const std::wstring command_line = internal::BuildHandlerCommandLine(
      base::FilePath(L"h.exe"), base::FilePath(), "", {{"k", ""}}, {}, {});
  EXPECT_EQ(command_line, L"h.exe --annotation=k=");
}

}  // namespace
}  // namespace tumbrex
