// tumbrex/client/testing/test_handler_options.h
//
// The command line of the test handler program (test_handler.h), parsed.

#ifndef TUMBREX_CLIENT_TESTING_TEST_HANDLER_OPTIONS_H_
#define TUMBREX_CLIENT_TESTING_TEST_HANDLER_OPTIONS_H_

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mini_sorrelite/base/file_path.h"

namespace tumbrex {
namespace test {

enum class TestHandlerFailure {
  kNone,
  kExitBeforePing,
  kShortReply,
  kNoReply,
  kNoDumpDone,
};

struct TestHandlerOptions {
  // Every argument, the program's path first.
  std::vector<std::wstring> arguments;
  base::FilePath database;
  std::string url;
  // In the order given.
  std::vector<std::pair<std::string, std::string>> annotations;
  std::vector<base::FilePath> attachments;

  // From "--initial-client-data=": handles valid in this process.
  HANDLE crash_request_event = nullptr;
  HANDLE dump_request_event = nullptr;
  HANDLE dump_done_event = nullptr;
  HANDLE pipe_instance = nullptr;
  HANDLE client_process = nullptr;
  uint64_t crash_exception_info_address = 0;
  uint64_t non_crash_exception_info_address = 0;
  uint64_t debug_critical_section_address = 0;

  // Empty: record nothing.
  base::FilePath record;
  TestHandlerFailure failure = TestHandlerFailure::kNone;
};

// Reads `arguments` (the program's path first); `environment` returns the
// value of a variable, empty when it is not set. Arguments it does not know
// (such as "--no-rate-limit") are kept in `arguments` only. False, with a
// reason in `*error`, when "--initial-client-data=" is missing or not in the
// client's format, or a failure mode or annotation is not understood.
bool ParseTestHandlerCommandLine(const std::vector<std::wstring>& arguments,
                                 const std::function<std::wstring(const wchar_t*)>& environment,
                                 TestHandlerOptions* options, std::string* error);

}  // namespace test
}  // namespace tumbrex

#endif  // TUMBREX_CLIENT_TESTING_TEST_HANDLER_OPTIONS_H_
