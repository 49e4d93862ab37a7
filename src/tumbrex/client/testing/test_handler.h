// tumbrex/client/testing/test_handler.h
//
// Test support: `tumbrex_test_handler.exe` is a crash handler program for the
// tests, built beside them and never shipped. It takes the handler program's
// command line (its path, any arguments, "--database=", "--url=",
// "--annotation=", "--attachment=" and "--initial-client-data="), serves the
// pipe instance it inherits and one more instance of the same pipe, and:
//   - answers a ping with a 12-byte reply;
//   - answers a registration whose claimed process id is the pipe client's
//     (GetNamedPipeClientProcessId) with three new events duplicated into
//     that client, and serves that client from then on; another id gets no
//     reply;
//   - on a dump request reads the client's non-crash ExceptionInfoBlock, the
//     exception record it points to, and the string dictionary, memory
//     ranges and annotation list of the client's module-info blocks
//     (process_crash_info.h), writes a minidump as a pending report into the
//     database and sets the dump-done event;
//   - on a crash request does the same with the crash ExceptionInfoBlock and
//     then ends the client with the exception code as its exit code.
// It exits with 0 once every client it served has ended (or after five
// minutes), with 2 when its command line is unusable, and with 1 when it
// cannot wait for its clients (it watches at most 21 at once).
//
// Its own switches, each also taken from an environment variable (for a
// handler started by code that fixes the arguments); a switch wins:
//   --test-record=<file>    TUMBREX_TEST_HANDLER_RECORD    appends what it
//                           sees to <file> (see the record format below)
//   --test-failure=<mode>   TUMBREX_TEST_HANDLER_FAILURE   fails on purpose:
//       exit-before-ping  exits with 0 before serving the pipe
//       short-reply       replies with 8 of the 12 bytes
//       no-reply          reads requests and never replies
//       no-dump-done      writes dumps but never sets dump-done (crashes are
//                         handled as usual)
//
// Record format: UTF-8 lines of tab-separated fields (a backslash, tab or
// line feed inside a field written as \\, \t or \n), each line written whole
// before the handler answers what it records:
//   argument <text>                      one per argument, argv[0] first
//   ping <pid>                           a ping from process <pid>
//   registration <pid>                   an accepted registration
//   rejected-registration <claimed> <pid>
//   simple-annotation <pid> <key> <value>   what the next dump or crash
//   memory-range <pid> <base> <size>        line found in the client (base
//   annotation <pid> <name> <value>         and size in hex)
//   dump <pid> <thread> <code> <report>  a dump without a crash: the
//                                        requesting thread's id, the
//                                        exception code (8 hex digits) and
//                                        the report's UUID
//   crash <pid> <thread> <code> <report> the same for a crash; the client is
//                                        ended next
//
//   SetEnvironmentVariableW(L"TUMBREX_TEST_HANDLER_RECORD", record.value().c_str());
//   client.StartHandler(test::TestHandlerPath(), database, "", {}, {}, {});
//   EXPECT_THAT(test::ReadTestHandlerRecord(record), Contains(ElementsAre("ping", pid)));

#ifndef TUMBREX_CLIENT_TESTING_TEST_HANDLER_H_
#define TUMBREX_CLIENT_TESTING_TEST_HANDLER_H_

#include <string>
#include <vector>

#include "mini_sorrelite/base/file_path.h"
#include "tumbrex/client/crash_report_database.h"

namespace tumbrex {
namespace test {

inline constexpr wchar_t kTestHandlerRecordVariable[] = L"TUMBREX_TEST_HANDLER_RECORD";
inline constexpr wchar_t kTestHandlerFailureVariable[] = L"TUMBREX_TEST_HANDLER_FAILURE";

// tumbrex_test_handler.exe in the directory of the running program.
base::FilePath TestHandlerPath();

// The lines of a record file, each split into its fields with the escapes
// undone; empty when the file cannot be read.
std::vector<std::vector<std::string>> ReadTestHandlerRecord(const base::FilePath& path);

// The lines of that record whose first field is `kind`.
std::vector<std::vector<std::string>> ReadTestHandlerRecordLines(const base::FilePath& path,
                                                                 const std::string& kind);

// The pending reports of the database at `path`; empty when there is none.
std::vector<CrashReportDatabase::Report> PendingReportsOf(const base::FilePath& path);

}  // namespace test
}  // namespace tumbrex

#endif  // TUMBREX_CLIENT_TESTING_TEST_HANDLER_H_
