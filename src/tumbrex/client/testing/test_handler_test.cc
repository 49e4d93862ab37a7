/*
 * Checks the test handler from two sides: its parser is called directly with made-up arguments,
 * and the program itself is started and spoken to over its pipe. The process tests share a fixture
 * that names a record file and a database. A test calls Start, makes the handler act through the
 * client library, a child process or a raw pipe message, then reads back the record lines and
 * pending reports. Most of these checks need no polling, because the handler writes its record
 * before it lets the other side go on.
 */
#include "tumbrex/client/testing/test_handler.h"

#include <windows.h>
// After windows.h, which it needs.
#include <dbghelp.h>

#include <map>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mini_sorrelite/base/utf_string_conversions.h"
#include "tumbrex/client/capture_context.h"
#include "tumbrex/client/crash_report_database.h"
#include "tumbrex/client/crash_time_state.h"
#include "tumbrex/client/handler_deadlines.h"
#include "tumbrex/client/simple_string_dictionary.h"
#include "tumbrex/client/testing/test_handler_options.h"
#include "tumbrex/client/tumbrex_client.h"
#include "tumbrex/client/tumbrex_info.h"
#include "tumbrex/util/testing/child_process.h"
#include "tumbrex/util/testing/temporary_directory_test_base.h"
#include "tumbrex/util/win/registration_client.h"
#include "tumbrex/util/win/registration_messages.h"
#include "tumbrex/util/win/scoped_handle.h"

namespace tumbrex {
namespace test {
namespace {

using ::testing::_;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Pair;
using ::testing::SizeIs;

// Five handles and three addresses. The first address needs more than 32 bits and the last fills
// all 64, so a field read too narrowly would show.
constexpr wchar_t kClientData[] =
    L"--initial-client-data=0x1a4,0x1a8,0x1ac,0x1b0,0x1b4,0x7ff6a0c01230,0x10,0xffffffffffffffff";

std::wstring NoEnvironment(const wchar_t*) { return L""; }

TEST(TestHandlerOptionsTest, ReadsTheHandlerCommandLine) {
  const std::vector<std::wstring> arguments = {
      L"C:\\bin\\handler.exe", L"--no-rate-limit", L"--database=C:\\db", L"--url=https://x/cr",
      L"--annotation=prod=Tarnwick", L"--annotation=eq=a=b", L"--attachment=C:\\a.log",
      kClientData, L"--test-record=C:\\record.txt", L"--test-failure=no-reply"};
  TestHandlerOptions options;
  std::string error;
  ASSERT_TRUE(ParseTestHandlerCommandLine(arguments, NoEnvironment, &options, &error)) << error;
  EXPECT_EQ(options.arguments, arguments);
  EXPECT_EQ(options.database.value(), L"C:\\db");
  EXPECT_EQ(options.url, "https://x/cr");
  EXPECT_THAT(options.annotations, ElementsAre(Pair("prod", "Tarnwick"), Pair("eq", "a=b")));
  ASSERT_THAT(options.attachments, SizeIs(1));
  EXPECT_EQ(options.attachments[0].value(), L"C:\\a.log");
  EXPECT_EQ(options.crash_request_event, reinterpret_cast<HANDLE>(0x1a4));
  EXPECT_EQ(options.client_process, reinterpret_cast<HANDLE>(0x1b4));
  EXPECT_EQ(options.crash_exception_info_address, 0x7ff6a0c01230u);
  EXPECT_EQ(options.non_crash_exception_info_address, 0x10u);
  EXPECT_EQ(options.debug_critical_section_address, 0xffffffffffffffffu);
  EXPECT_EQ(options.record.value(), L"C:\\record.txt");
  EXPECT_EQ(options.failure, TestHandlerFailure::kNoReply);
}

// The first parse has no test switches and takes both values from the environment; the second has
// both switches and takes neither.
TEST(TestHandlerOptionsTest, SwitchesWinOverTheEnvironment) {
  const auto environment = [](const wchar_t* name) {
    return std::wstring(name) == kTestHandlerRecordVariable ? L"env.txt" : L"short-reply";
  };
  TestHandlerOptions options;
  std::string error;
  ASSERT_TRUE(ParseTestHandlerCommandLine({L"h.exe", kClientData}, environment, &options, &error));
  EXPECT_EQ(options.record.value(), L"env.txt");
  EXPECT_EQ(options.failure, TestHandlerFailure::kShortReply);
  ASSERT_TRUE(ParseTestHandlerCommandLine(
      {L"h.exe", kClientData, L"--test-record=switch.txt", L"--test-failure=no-dump-done"},
      environment, &options, &error));
  EXPECT_EQ(options.record.value(), L"switch.txt");
  EXPECT_EQ(options.failure, TestHandlerFailure::kNoDumpDone);
}

// Seven fields fail on the count. A ninth field or a trailing x still yields eight values, so
// those two cases depend on the parser's check that the whole text was consumed.
TEST(TestHandlerOptionsTest, RefusesWhatItCannotServe) {
  const struct {
    std::vector<std::wstring> arguments;
    const char* error;
  } kCases[] = {
      {{L"h.exe", L"--no-rate-limit"}, "missing --initial-client-data"},
      {{L"h.exe", L"--initial-client-data=0x1,0x2,0x3,0x4,0x5,0x6,0x7"},
       "bad --initial-client-data"},
      {{L"h.exe", std::wstring(kClientData) + L",0x9"}, "bad --initial-client-data"},
      {{L"h.exe", std::wstring(kClientData) + L"x"}, "bad --initial-client-data"},
      {{L"h.exe", kClientData, L"--test-failure=sometimes"}, "unknown --test-failure"},
      {{L"h.exe", kClientData, L"--annotation=novalue"}, "annotation without '='"},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(base::WideToUtf8(test_case.arguments.back()));
    TestHandlerOptions options;
    std::string error;
    EXPECT_FALSE(ParseTestHandlerCommandLine(test_case.arguments, NoEnvironment, &options, &error));
    EXPECT_EQ(error, test_case.error);
  }
}

// Starts the test handler for this process with a record and a database.
class TestHandlerTest : public TemporaryDirectoryTest {
 protected:
  // Puts "--no-rate-limit" first, where RecordsItsCommandLineAndThePing expects it, right after
  // the program's path. The record switch goes last among the extra arguments, so it wins over one
  // passed by a test or set in the environment.
  bool Start(std::vector<std::string> extra_arguments = {}) {
    extra_arguments.insert(extra_arguments.begin(), "--no-rate-limit");
    extra_arguments.push_back("--test-record=" + Utf8(record_));
    return client_.StartHandler(TestHandlerPath(), database_, "https://example.invalid/cr/report",
                                {{"prod", "Tarnwick"}, {"ver", "1.0"}}, extra_arguments, {});
  }

  std::vector<std::vector<std::string>> Record() const { return ReadTestHandlerRecord(record_); }

  // The record's lines whose first field is `kind`.
  std::vector<std::vector<std::string>> Lines(const std::string& kind) const {
    return ReadTestHandlerRecordLines(record_, kind);
  }

  std::vector<CrashReportDatabase::Report> PendingReports() const {
    return PendingReportsOf(database_);
  }

  const std::string pid_ = std::to_string(GetCurrentProcessId());
  const base::FilePath record_ = Path(L"record.txt");
  const base::FilePath database_ = Path(L"db");
  TumbrexClient client_;
};

TEST_F(TestHandlerTest, RecordsItsCommandLineAndThePing) {
  ASSERT_TRUE(Start());
  const auto record = Record();
  // Guards the fixed indexes below. They also pin the order in which the extra arguments come
  // ahead of the database and the URL; index 2 is left unchecked.
  ASSERT_GE(record.size(), 8u);
  EXPECT_EQ(record[0], (std::vector<std::string>{"argument", Utf8(TestHandlerPath())}));
  EXPECT_EQ(record[1], (std::vector<std::string>{"argument", "--no-rate-limit"}));
  EXPECT_EQ(record[3], (std::vector<std::string>{"argument", "--database=" + Utf8(database_)}));
  EXPECT_EQ(record[4],
            (std::vector<std::string>{"argument", "--url=https://example.invalid/cr/report"}));
  EXPECT_EQ(record[5], (std::vector<std::string>{"argument", "--annotation=prod=Tarnwick"}));
  EXPECT_THAT(record, Contains(ElementsAre("ping", pid_)));
}

TEST_F(TestHandlerTest, DumpWithoutCrashWritesAPendingMinidump) {
  // Static, so that it outlives the test body: the process-wide TumbrexInfo is given its address.
  static SimpleStringDictionary dictionary;
  dictionary.SetKeyValue("stage", "dumping");
  TumbrexInfo::GetTumbrexInfo()->set_simple_annotations(&dictionary);
  ASSERT_TRUE(Start());
  CONTEXT context;
  CaptureCpuContext(&context);
  TumbrexClient::DumpWithoutCrash(context);

  // Read without polling, because the handler records the dump before it sets dump-done.
  const auto dumps = Lines("dump");
  ASSERT_THAT(dumps, SizeIs(1));
  EXPECT_EQ(dumps[0][1], pid_);
  EXPECT_EQ(dumps[0][2], std::to_string(GetCurrentThreadId()));
  EXPECT_EQ(dumps[0][3], "0517a7ed");
  EXPECT_THAT(Lines("simple-annotation"), Contains(ElementsAre(_, pid_, "stage", "dumping")));
  const auto reports = PendingReports();
  ASSERT_THAT(reports, SizeIs(1));
  // Field 4 is the UUID the handler got when it committed the report, which ties the record line
  // to the report in the database.
  EXPECT_EQ(reports[0].uuid.ToString(), dumps[0][4]);
  // The dump's exception is the request's, on the requesting thread.
  std::string dump = ReadAll(reports[0].file_path);
  MINIDUMP_DIRECTORY* directory = nullptr;
  void* stream = nullptr;
  ULONG size = 0;
  // Fails if the handler could not read the exception, as the dump then has no exception stream.
  ASSERT_TRUE(MiniDumpReadDumpStream(&dump[0], ExceptionStream, &directory, &stream, &size));
  const auto* exception = static_cast<const MINIDUMP_EXCEPTION_STREAM*>(stream);
  EXPECT_EQ(exception->ThreadId, GetCurrentThreadId());
  EXPECT_EQ(exception->ExceptionRecord.ExceptionCode, 0x0517A7EDu);
}

TEST_F(TestHandlerTest, AttachedChildCrashEndsWithItsExceptionCode) {
  ASSERT_TRUE(Start());
  ChildProcess child({L"--attach-and-crash", client_.GetHandlerPipeName()});
  // The handler ends the child with the code it read from the child's memory, so this exit code
  // shows that the whole chain of reads worked. The dump and its record lines are finished before
  // that, so the checks below need no waiting.
  EXPECT_EQ(child.Finish(), static_cast<DWORD>(EXCEPTION_ILLEGAL_INSTRUCTION));
  const auto crashes = Lines("crash");
  ASSERT_THAT(crashes, SizeIs(1));
  const std::string child_pid = crashes[0][1];
  EXPECT_NE(child_pid, pid_);
  EXPECT_EQ(crashes[0][3], "c000001d");
  EXPECT_THAT(Record(), Contains(ElementsAre("registration", child_pid)));
  EXPECT_THAT(Lines("simple-annotation"), Contains(ElementsAre(_, child_pid, "child", "attached")));
  EXPECT_THAT(PendingReports(), SizeIs(1));
}

TEST_F(TestHandlerTest, ServesASecondInstanceWhileTheFirstIsHeld) {
  ASSERT_TRUE(Start());
  const std::wstring pipe = client_.GetHandlerPipeName();
  // Connects and sends nothing, so the thread that serves this instance blocks in its read. The
  // ping below has to be answered by the other instance.
  ScopedFileHANDLE holder(CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder.is_valid());
  ClientToServerMessage ping = {};
  ping.type = ClientToServerMessage::kPingRequest;
  ServerToClientMessage reply;
  EXPECT_TRUE(SendToCrashHandlerServer(pipe, ping, &reply, 5000));
}

TEST_F(TestHandlerTest, FailureSwitchesFailTheStart) {
  const HandlerDeadlines saved = GetHandlerDeadlines();
  HandlerDeadlines short_deadlines = saved;
  // In no-reply mode the handler holds the pipe open without answering, so the start fails when
  // this deadline runs out, here after 2000 ms.
  short_deadlines.pipe_exchange_ms = 2000;
  SetHandlerDeadlinesForTesting(short_deadlines);
  // The three handlers append to the same record file. Both short-reply and no-reply record the
  // ping before they spoil the answer, while exit-before-ping ends before it serves the pipe,
  // which gives the two pings counted below.
  for (const char* mode : {"exit-before-ping", "short-reply", "no-reply"}) {
    SCOPED_TRACE(mode);
    EXPECT_FALSE(Start({std::string("--test-failure=") + mode}));
  }
  SetHandlerDeadlinesForTesting(saved);
  // Only the handlers that served the pipe saw the ping.
  EXPECT_THAT(Lines("ping"), SizeIs(2));
}

TEST_F(TestHandlerTest, NoDumpDoneWritesTheDumpButNeverAnswers) {
  const HandlerDeadlines saved = GetHandlerDeadlines();
  HandlerDeadlines short_deadlines = saved;
  // With no answer coming, DumpWithoutCrash gives up when this deadline runs out, here after 1000
  // ms.
  short_deadlines.dump_without_crash_ms = 1000;
  SetHandlerDeadlinesForTesting(short_deadlines);
  ASSERT_TRUE(Start({"--test-failure=no-dump-done"}));
  CONTEXT context;
  CaptureCpuContext(&context);
  TumbrexClient::DumpWithoutCrash(context);
  SetHandlerDeadlinesForTesting(saved);
  // The dump still arrives; dump-done stays unset.
  for (int i = 0; i < 300 && Lines("dump").empty(); ++i) Sleep(100);
  // The loop above ends after 300 turns of 100 ms, about 30 seconds, so a dump that does not
  // arrive fails here and does not hang the test.
  EXPECT_THAT(Lines("dump"), SizeIs(1));
  EXPECT_EQ(WaitForSingleObject(g_wer_context.dump_done_event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST_F(TestHandlerTest, RefusesARegistrationForAnotherProcess) {
  ASSERT_TRUE(Start());
  ClientToServerMessage message = {};
  message.type = ClientToServerMessage::kRegistrationRequest;
  message.version = ClientToServerMessage::kRegistrationVersion;
  // An ID other than the caller's is enough. The handler compares it with the one the pipe reports
  // before it opens a process, so no process with this ID has to exist.
  message.client_pid = GetCurrentProcessId() + 4;
  ServerToClientMessage reply;
  EXPECT_FALSE(SendToCrashHandlerServer(client_.GetHandlerPipeName(), message, &reply, 5000));
  // The claimed ID comes first and the real one second. The line is written before the handler
  // drops the connection, so it is there once the send has failed.
  EXPECT_THAT(Record(), Contains(ElementsAre("rejected-registration",
                                             std::to_string(message.client_pid), pid_)));
}

}  // namespace
}  // namespace test
}  // namespace tumbrex
