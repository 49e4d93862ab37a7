// tumbrex/client/handler_end_to_end_children.cc

#include "tumbrex/client/handler_end_to_end_children.h"

#include <windows.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "mini_sorrelite/base/testing/scoped_log_capture.h"
#include "mini_sorrelite/base/utf_string_conversions.h"
#include "tumbrex/client/capture_context.h"
#include "tumbrex/client/crash_filters_test_children.h"
#include "tumbrex/client/crash_time_state.h"
#include "tumbrex/client/handler_deadlines.h"
#include "tumbrex/client/testing/test_handler.h"
#include "tumbrex/client/tumbrex_client.h"
#include "tumbrex/util/testing/child_process.h"

namespace tumbrex {
namespace test {
namespace {

// Runs the child-process side of the end-to-end tests. One child starts the test handler and
// passes its pipe name on through a file, another reads that file, attaches and crashes, and a
// third starts a handler that is told to fail. Each reports through its exit code: small numbers
// tell which check failed, while an expected crash or self-termination ends the process before the
// return that follows it. The serving child has to write the pipe file before an attaching child
// reads it.
bool StartTestHandler(TumbrexClient* client, const std::wstring& database,
                      const std::wstring& record, const std::vector<std::string>& switches) {
  std::vector<std::string> arguments = {"--no-rate-limit",
                                        "--test-record=" + base::WideToUtf8(record)};
  arguments.insert(arguments.end(), switches.begin(), switches.end());
  return client->StartHandler(TestHandlerPath(), base::FilePath(database), "", {}, arguments, {});
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

int RunServingChild(const std::wstring& database, const std::wstring& record,
                    const std::wstring& pipe_file) {
  TumbrexClient client;
  if (!StartTestHandler(&client, database, record, {})) return 2;
  // The temporary stream is closed at the end of this statement, so the name is in the file before
  // the ready signal goes out.
  std::ofstream(pipe_file.c_str()) << base::WideToUtf8(client.GetHandlerPipeName());
  return SignalReadyAndWait() ? 0 : 3;
}

int RunAttachAndCrashChild(const std::wstring& pipe_file, const std::wstring& kind) {
  std::string pipe_name;
  std::ifstream(pipe_file.c_str()) >> pipe_name;
  TumbrexClient client;
  if (!client.AttachToHandlerPipe(base::Utf8ToWide(pipe_name))) return 2;
  CrashOnThread(kind);
  // Reached only when the process survived the crash.
  return 3;
}

int RunFailingHandlerChild(const std::wstring& database, const std::wstring& record,
                           const std::wstring& mode) {
  HandlerDeadlines deadlines;
  deadlines.pipe_exchange_ms = 3000;
  deadlines.dump_without_crash_ms = 500;
  // crash_response_ms keeps its default of 60000; the 500 ms set for a dump is what the
  // elapsed-time check below measures against.
  SetHandlerDeadlinesForTesting(deadlines);
  const bool dumps_time_out = mode == L"no-dump-done";

  std::vector<std::string> messages;
  {
    base::testing::ScopedLogCapture capture;
    TumbrexClient client;
    const bool started =
        StartTestHandler(&client, database, record, {"--test-failure=" + base::WideToUtf8(mode)});
    // The start has to succeed for "no-dump-done" and fail for the other modes, so the two flags
    // must be equal.
    if (started != dumps_time_out) return 2;
    if (g_handler_start_state.load() != (started ? kRunning : kFailed)) return 3;
    messages = capture.Messages();
  }
  if (!dumps_time_out) {
    // The ping's failure, as the handler program caused it.
    const std::string expected = mode == L"short-reply" ? "TransactNamedPipe: expected 12, observed 8"
                                 : mode == L"no-reply"  ? "TransactNamedPipe: timed out"
                                                        : "";
    if (messages.size() != 1) return 4;
    if (!expected.empty() && messages[0] != expected) return 5;
    // Other modes, such as "exit-before-ping", may fail while opening the pipe or during the
    // exchange, so either call's message is accepted.
    if (expected.empty() && !StartsWith(messages[0], "CreateFile") &&
        !StartsWith(messages[0], "TransactNamedPipe")) {
      return 6;
    }
    CrashOnThread(L"ud2");
    return 7;
  }

  // The client object is already gone here; DumpWithoutCrash is static and works from process-wide
  // state.
  base::testing::ScopedLogCapture capture;
  CONTEXT context;
  CaptureCpuContext(&context);
  const auto start = std::chrono::steady_clock::now();
  TumbrexClient::DumpWithoutCrash(context);
  // The limit is 50 ms below the 500 ms deadline: a wait that ends slightly early passes, a call
  // that returns at once does not.
  if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(450)) return 8;
  if (capture.Messages() !=
      std::vector<std::string>{"WaitForSingleObject: crash server did not answer, no dump captured"}) {
    return 9;
  }
  return 0;
}

}  // namespace test
}  // namespace tumbrex
