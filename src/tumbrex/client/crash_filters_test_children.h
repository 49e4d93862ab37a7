// tumbrex/client/crash_filters_test_children.h
//
// Child modes of the crash client's tests: processes that crash, with the
// handler program played by a thread of the child itself.

#ifndef TUMBREX_CLIENT_CRASH_FILTERS_TEST_CHILDREN_H_
#define TUMBREX_CLIENT_CRASH_FILTERS_TEST_CHILDREN_H_

#include <windows.h>

#include <string>

namespace tumbrex {
namespace test {

// Exit code of a watched child whose crash information was not as expected.
inline constexpr DWORD kBadCrashInformation = 0x0BAD;

// Crashes on a new thread in the way `kind` names: "ud2",
// "access-violation", "abort" or "heap-corruption". Returns only for another
// kind.
void CrashOnThread(const std::wstring& kind);

// Crashes in the way `kind` names ("ud2", "access-violation", "abort",
// "heap-corruption", "heap-corruption-vectored-only", "two-threads",
// "pending-then-failed", "silent-handler") with the crash filters installed
// and, unless the kind says otherwise, a watcher thread in place of the
// handler program that checks the published crash information and ends the
// process with the exception code (kBadCrashInformation when the check
// fails).
int RunCrashingChild(const std::wstring& kind);

// Registers as a process whose WER context block a test drives from outside:
// writes "<pid> <thread id> <address of g_wer_context>" to `info_path`, then
// serves dump requests with a watcher thread that signals dump-done only
// when the exception information written into this process is that of an
// access violation on the main thread. With `dump_in_progress` "1" the block
// says a dump without a crash is running. Waits for the test to end it.
int RunWerTargetChild(const std::wstring& info_path, const std::wstring& dump_in_progress);

// Asks for a dump without a crash from a watcher thread that checks the
// published request and answers ("answer") or never answers ("silent", with
// a 300 ms deadline). Returns 0 when the dump returned as expected, with
// the expected log lines.
int RunDumpWithoutCrashChild(const std::wstring& kind);

// Starts a handler program that does not exist, then asks for a dump and
// crashes: exits with kTerminateWithoutDumpCode when both behaved as after
// a failed start, with another code (before crashing) otherwise.
int RunFailedStartChild();

}  // namespace test
}  // namespace tumbrex

#endif  // TUMBREX_CLIENT_CRASH_FILTERS_TEST_CHILDREN_H_
