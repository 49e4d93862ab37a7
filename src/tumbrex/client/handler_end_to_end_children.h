// tumbrex/client/handler_end_to_end_children.h
//
// Child modes of the end-to-end tests with the test handler program
// (tumbrex/client/testing/test_handler.h).

#ifndef TUMBREX_CLIENT_HANDLER_END_TO_END_CHILDREN_H_
#define TUMBREX_CLIENT_HANDLER_END_TO_END_CHILDREN_H_

#include <string>

namespace tumbrex {
namespace test {

// Starts the test handler with `database` and `record`, writes the pipe name
// (UTF-8) to `pipe_file`, then waits for the test to end it.
int RunServingChild(const std::wstring& database, const std::wstring& record,
                    const std::wstring& pipe_file);

// Attaches to the pipe named in `pipe_file`, then crashes as CrashOnThread
// does for `kind`. Exits with 2 when the attach fails.
int RunAttachAndCrashChild(const std::wstring& pipe_file, const std::wstring& kind);

// Starts the test handler with the failure `mode` (and short deadlines),
// checks the start's result and log and then crashes: after a failed start
// the process ends itself with kTerminateWithoutDumpCode; with "no-dump-done"
// it asks for a dump that times out and exits with 0. Exits with a code of 2
// to 9 (before crashing) when something else happened.
int RunFailingHandlerChild(const std::wstring& database, const std::wstring& record,
                           const std::wstring& mode);

}  // namespace test
}  // namespace tumbrex

#endif  // TUMBREX_CLIENT_HANDLER_END_TO_END_CHILDREN_H_
