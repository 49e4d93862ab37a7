// Faultcatch's exports with a registered crash handler, against the test
// handler program (tumbrex_test_handler.exe), which records its command
// line and what it reads out of this process. One registration serves the
// whole program, so the tests run in order on it; child processes of this
// program attach to its handler, crash, or play a crashed process for the
// WER callback. Each product name carries the process id, and its
// directory under %LocalAppData%\Quenby is removed at the end.

#include <windows.h>
#include <objbase.h>
#include <tlhelp32.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "faultcatch.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mini_sorrelite/base/testing/scoped_log_capture.h"
#include "mini_sorrelite/base/utf_string_conversions.h"
#include "pellan/games/tarnwick/crash_report/testing/faultcatch_files.h"
#include "tumbrex/client/crash_report_database.h"
#include "tumbrex/client/crash_time_state.h"
#include "tumbrex/client/settings.h"
#include "tumbrex/client/testing/test_handler.h"
#include "tumbrex/client/wer_callback.h"
#include "tumbrex/util/testing/child_mode_main.h"
#include "tumbrex/util/testing/child_process.h"

namespace crash_reporter {
namespace {

namespace fs = std::filesystem;
using ::base::testing::ScopedLogCapture;
using ::testing::_;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;
using ::testing::Pair;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAreArray;
using Record = std::vector<std::vector<std::string>>;
using test::DatabaseDirectory;
using test::ProductDirectory;
using test::ReadAll;

std::wstring ProductName(const wchar_t* role) {
  return role + std::to_wstring(GetCurrentProcessId());
}

std::string Utf8(const fs::path& path) { return base::WideToUtf8(path.wstring()); }

// Registers `product` with the test handler, recording into `record`.
bool RegisterWithTestHandler(const std::wstring& product, const fs::path& record) {
  SetEnvironmentVariableW(tumbrex::test::kTestHandlerRecordVariable, record.wstring().c_str());
  const std::wstring handler = tumbrex::test::TestHandlerPath().value();
  return register_crash_handler(product.c_str(), L"3.1", L"Pid", handler.c_str(), nullptr,
                                nullptr, 0, nullptr, 0);
}

// Child modes. Each checks its own steps and exits with the number of the
// first that failed, 0 when all held.

// Attaches to the handler program at `pipe` and asks for a dump.
int AttachAndDump(const std::vector<std::wstring>& arguments) {
  const std::string pipe = base::WideToUtf8(arguments[0]);
  if (!attach_existing_crash_handler_with_version(pipe.c_str(), "AttachProduct", "2.0")) return 2;
  char name[261];
  get_ipc_pipe_name(name, sizeof(name));
  if (pipe != name) return 3;
  update_annotation("attached", "yes");
  send_simulated_crash_report();
  // Attaching opens no database, and this product has none.
  int32_t pending = -1;
  if (dump_status(&pending, nullptr, nullptr)) return 4;
  return 0;
}

// Registers, then crashes on an invalid instruction once the parent says so.
int RegisterAndCrash(const std::vector<std::wstring>& arguments) {
  if (!RegisterWithTestHandler(arguments[0], arguments[1])) return 2;
  update_annotation("about_to", "crash");
  if (!tumbrex::test::SignalReadyAndWait()) return 3;
  trigger_ud2_crash();
  return 4;
}

// Registers, registers the WER module and writes the registered context
// block's address into the file `arguments[2]`; then waits to be ended.
int RegisterForWer(const std::vector<std::wstring>& arguments) {
  if (!RegisterWithTestHandler(arguments[0], arguments[1])) return 2;
  if (!register_wer_module("C:\\windows\\system32\\Faultcatch.dll")) return 3;
  // A first dump readies the handler program's dump writer, which is slow
  // to start under Wine, so the WER callback's dump fits its 10 seconds.
  send_simulated_crash_report();
  std::ofstream(fs::path(arguments[2])) << reinterpret_cast<uintptr_t>(&tumbrex::g_wer_context);
  if (!tumbrex::test::SignalReadyAndWait()) return 4;
  return 5;
}

// The id of a thread of process `pid`; 0 when none is found.
DWORD AThreadOf(DWORD pid) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  DWORD found = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more && found == 0;
       more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == pid) found = entry.th32ThreadID;
  }
  CloseHandle(snapshot);
  return found;
}

class ExportsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    record_ = new fs::path(fs::temp_directory_path() / ProductName(L"fc_exports_record_"));
    fs::remove(*record_);
    SetEnvironmentVariableW(tumbrex::test::kTestHandlerRecordVariable, record_->wstring().c_str());
    // Pairs: a duplicate key (the later value stays), a key that is not
    // UTF-16, a null value, and "ver" and "prod", which the registration's
    // own values replace.
    const wchar_t bad_key[] = {L'k', 0xD800, 0};
    const wchar_t* keys[] = {L"zeta", L"alpha", bad_key, L"null_value", L"ver", L"prod", L"alpha"};
    const wchar_t* values[] = {L"z", L"1", L"x", nullptr, L"mine", L"mine", L"2"};
    const wchar_t* attachments[] = {L"C:\\logs\\a.log", nullptr, L"C:\\logs\\b.log"};
    const std::wstring handler = tumbrex::test::TestHandlerPath().value();
    ScopedLogCapture capture;
    registered_ = register_crash_handler(product_.c_str(), L"", L"Pid", handler.c_str(), keys,
                                         values, 7, attachments, 3);
    registration_log_ = new std::vector<std::string>(capture.Messages());
  }

  static void TearDownTestSuite() {
    std::error_code ignored;
    for (const wchar_t* role : {L"FaultcatchTest", L"FaultcatchCrash", L"FaultcatchWer"}) {
      fs::remove_all(ProductDirectory(ProductName(role)), ignored);
    }
    fs::remove_all(ProductDirectory(L"AttachProduct"), ignored);
    fs::remove(*record_, ignored);
  }

  static Record HandlerRecord() { return tumbrex::test::ReadTestHandlerRecord(
      base::FilePath(record_->wstring())); }

  // The record's lines whose first two fields are `kind` and `pid`.
  static Record Lines(const std::string& kind, DWORD pid) {
    Record lines;
    for (const std::vector<std::string>& line : HandlerRecord()) {
      if (line.size() >= 2 && line[0] == kind && line[1] == std::to_string(pid)) {
        lines.push_back(line);
      }
    }
    return lines;
  }

  static std::string PipeName() {
    char name[261];
    get_ipc_pipename(name);
    return name;
  }

  static inline const std::wstring product_ = ProductName(L"FaultcatchTest");
  static inline fs::path* record_ = nullptr;
  static inline bool registered_ = false;
  static inline std::vector<std::string>* registration_log_ = nullptr;
};

TEST_F(ExportsTest, RegistrationStartsTheHandlerWithItsCommandLine) {
  ASSERT_TRUE(registered_);
  EXPECT_THAT(*registration_log_, IsSupersetOf({"Invalid key string.", "Invalid value string.",
                                                "Invalid attachment string.",
                                                "InitCrashHandler Created instance"}));
  std::vector<std::string> arguments;
  for (const std::vector<std::string>& line : HandlerRecord()) {
    if (line[0] == "argument") arguments.push_back(line[1]);
  }
  EXPECT_THAT(
      arguments,
      ElementsAre(base::WideToUtf8(tumbrex::test::TestHandlerPath().value()), "--no-rate-limit",
                  "--database=" + Utf8(DatabaseDirectory(product_)),
                  "--url=https://tumbrex.quenby.com/cr/report", "--annotation=alpha=2",
                  "--annotation=prod=Pid", "--annotation=ver=debug", "--annotation=zeta=z",
                  "--attachment=C:\\logs\\a.log", "--attachment=C:\\logs\\b.log",
                  StartsWith("--initial-client-data=")));
  EXPECT_THAT(Lines("ping", GetCurrentProcessId()), Not(testing::IsEmpty()));
}

TEST_F(ExportsTest, FreshSettingsAndTheClientId) {
  const std::string settings = ReadAll(DatabaseDirectory(product_) / L"settings.dat");
  ASSERT_EQ(settings.size(), sizeof(tumbrex::Settings::Data));
  tumbrex::Settings::Data data;
  std::memcpy(&data, settings.data(), sizeof(data));
  EXPECT_EQ(data.magic, 0x54627374u);
  EXPECT_EQ(data.version, 1u);
  EXPECT_EQ(data.options, tumbrex::Settings::Data::kUploadsEnabled);
  EXPECT_EQ(data.reserved, 0u);
  EXPECT_EQ(data.last_upload_attempt_time, 0);
  EXPECT_NE(data.client_id.ToString(), "00000000-0000-0000-0000-000000000000");

  char client_id[64];
  get_client_id(client_id, sizeof(client_id));
  EXPECT_EQ(client_id, data.client_id.ToString());
  // A short buffer gets what fits and a truncation line.
  ScopedLogCapture capture;
  char short_id[9];
  get_client_id(short_id, sizeof(short_id));
  EXPECT_EQ(std::string(short_id), data.client_id.ToString().substr(0, 8));
  EXPECT_THAT(capture.Messages(),
              ElementsAre("Truncating string: bufsize expected=37 got=9",
                          "get_client_id guid is: " + std::string(short_id)));
}

TEST_F(ExportsTest, PipeName) {
  const std::string name = PipeName();
  EXPECT_TRUE(std::regex_match(
      name, std::regex(absl::StrCat(R"(\\\\\.\\pipe\\tumbrex_)", GetCurrentProcessId(),
                                    "_[A-Z]{16}"))))
      << name;
  ScopedLogCapture capture;
  char one[1] = {'x'};
  get_ipc_pipe_name(one, 1);
  EXPECT_EQ(one[0], '\0');
  EXPECT_THAT(capture.Messages(),
              ElementsAre(absl::StrCat("Truncating string: bufsize expected=", name.size() + 1,
                                       " got=1"),
                          "get_ipc_pipename pipe name is:"));
}

TEST_F(ExportsTest, AnnotationsOverRegistrationAnnotations) {
  update_annotation("ver", "x");
  update_annotation("empty", "");
  update_annotation(nullptr, "ignored");
  update_annotation("channel", nullptr);
  char** keys = nullptr;
  char** values = nullptr;
  const uint32_t count = get_annotations(&keys, &values);
  std::vector<std::pair<std::string, std::string>> annotations;
  for (uint32_t i = 0; i < count; ++i) {
    annotations.emplace_back(keys[i], values[i]);
    CoTaskMemFree(keys[i]);
    CoTaskMemFree(values[i]);
  }
  CoTaskMemFree(keys);
  CoTaskMemFree(values);
  EXPECT_THAT(annotations,
              UnorderedElementsAreArray(std::vector<std::pair<std::string, std::string>>{
                  {"alpha", "2"}, {"zeta", "z"}, {"prod", "Pid"}, {"ver", "x"}, {"empty", ""},
                  {"channel", ""}}));
}

TEST_F(ExportsTest, GpuDescriptionWithoutAdapters) {
  // DXGI finds no adapter under Wine without a display: the description
  // alone is stored.
  set_gpu_description("ANGLE (Wine Display Adapter)");
  char** keys = nullptr;
  char** values = nullptr;
  const uint32_t count = get_annotations(&keys, &values);
  std::vector<std::pair<std::string, std::string>> gpu;
  for (uint32_t i = 0; i < count; ++i) {
    if (std::strncmp(keys[i], "gpu_", 4) == 0) gpu.emplace_back(keys[i], values[i]);
    CoTaskMemFree(keys[i]);
    CoTaskMemFree(values[i]);
  }
  CoTaskMemFree(keys);
  CoTaskMemFree(values);
  EXPECT_THAT(gpu, ElementsAre(Pair("gpu_pixflume_desc", "ANGLE (Wine Display Adapter)")));
}

TEST_F(ExportsTest, ADumpWithoutACrashCarriesWhatWasPublished) {
  static char watched[256];
  ASSERT_TRUE(add_memory_range(watched, sizeof(watched)));
  ASSERT_TRUE(add_memory_range(watched, 16));
  ASSERT_TRUE(remove_memory_range(watched, 16));
  {
    ScopedLogCapture capture;
    EXPECT_FALSE(remove_memory_range(watched, 16));
    EXPECT_THAT(capture.Messages(), ElementsAre("did not find range to remove",
                                                "Failed to remove memory region, range not found."));
  }
  const std::string trace(20000, 't');
  update_stack_traces(trace.c_str());

  send_simulated_crash_report();
  const DWORD pid = GetCurrentProcessId();
  const Record dumps = Lines("dump", pid);
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_EQ(dumps[0][2], std::to_string(GetCurrentThreadId()));
  EXPECT_EQ(dumps[0][3], "0517a7ed");
  char base[24];
  std::snprintf(base, sizeof(base), "%" PRIx64, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(watched)));
  EXPECT_THAT(Lines("memory-range", pid), ElementsAre(ElementsAre("memory-range", _, base, "100")));
  EXPECT_THAT(Lines("simple-annotation", GetCurrentProcessId()),
              Contains(ElementsAre(_, _, "ver", "x")));
  EXPECT_THAT(Lines("annotation", pid),
              Contains(ElementsAre(_, _, "exception_info", std::string(16384, 't'))));
}

TEST_F(ExportsTest, DumpStatusCountsTheDump) {
  int32_t pending = -1, uploaded = -1, skipped = -1;
  ScopedLogCapture capture;
  ASSERT_TRUE(dump_status(&pending, &uploaded, &skipped));
  EXPECT_EQ(pending, 1);
  EXPECT_EQ(uploaded, 0);
  EXPECT_EQ(skipped, 0);
  EXPECT_THAT(capture.Messages(), Contains(HasSubstr("\nUploaded: false\n")));
  EXPECT_TRUE(dump_status(nullptr, nullptr, nullptr));
}

TEST_F(ExportsTest, WerModuleRegistration) {
  {
    ScopedLogCapture capture;
    EXPECT_FALSE(register_wer_module(nullptr));
    EXPECT_FALSE(register_wer_module("C:\\\xff.dll"));
    EXPECT_THAT(capture.Messages(), ElementsAre("register_wer_module: Invalid dll path",
                                                "register_wer_module: Invalid dll path"));
  }
  // Wine's registration always succeeds.
  EXPECT_TRUE(register_wer_module("C:\\windows\\system32\\Faultcatch.dll"));
}

TEST_F(ExportsTest, RegisteringAgainKeepsTheFirstHandlerObject) {
  const std::string first_pipe = PipeName();
  ScopedLogCapture capture;
  // The handler program beside this program's module does not exist.
  EXPECT_FALSE(register_crash_handler_with_version("Other", "9.9"));
  const std::vector<std::string> messages = capture.Messages();
  EXPECT_THAT(messages, Contains(StartsWith("Can't find crash handler ")));
  EXPECT_THAT(messages, Contains("Failed to start crash handler process."));
  EXPECT_THAT(messages, Not(Contains("InitCrashHandler Created instance")));
  EXPECT_FALSE(fs::exists(ProductDirectory(L"Other") / L"Faultcatch"));
  // A null handler path is refused; null arrays with counts are skipped.
  ScopedLogCapture null_capture;
  EXPECT_FALSE(register_crash_handler(L"Other", L"9.9", L"Id", nullptr, nullptr, nullptr, 1,
                                      nullptr, 2));
  EXPECT_THAT(null_capture.Messages(),
              IsSupersetOf({"Invalid key string.", "Invalid attachment string.",
                            "register_crash_handler: no handler path"}));
}

TEST_F(ExportsTest, AnotherProcessAttaches) {
  // The failed start above replaced the pipe name; start once more.
  ASSERT_TRUE(RegisterWithTestHandler(product_, *record_));
  const std::wstring pipe = base::Utf8ToWide(PipeName());
  tumbrex::test::ChildProcess child({L"--attach-and-dump", pipe});
  const DWORD pid = GetProcessId(child.process());
  EXPECT_EQ(child.Finish(), 0u);
  EXPECT_THAT(Lines("registration", pid), testing::SizeIs(1));
  EXPECT_THAT(Lines("dump", pid), testing::SizeIs(1));
  EXPECT_THAT(Lines("simple-annotation", pid), Contains(ElementsAre(_, _, "attached", "yes")));
}

TEST_F(ExportsTest, CrashInAChildWritesAReport) {
  const std::wstring product = ProductName(L"FaultcatchCrash");
  tumbrex::test::ChildProcess child({L"--register-and-crash", product, record_->wstring()});
  ASSERT_TRUE(child.WaitUntilReady());
  const DWORD pid = GetProcessId(child.process());
  EXPECT_EQ(child.Finish(), 0xC000001Du);  // STATUS_ILLEGAL_INSTRUCTION
  const Record crashes = Lines("crash", pid);
  ASSERT_EQ(crashes.size(), 1u);
  EXPECT_EQ(crashes[0][3], "c000001d");
  EXPECT_THAT(Lines("simple-annotation", pid), Contains(ElementsAre(_, _, "about_to", "crash")));

  std::unique_ptr<tumbrex::CrashReportDatabase> database =
      tumbrex::CrashReportDatabase::InitializeWithoutCreating(
          base::FilePath(DatabaseDirectory(product).wstring()));
  ASSERT_NE(database, nullptr);
  std::vector<tumbrex::CrashReportDatabase::Report> reports;
  ASSERT_EQ(database->GetPendingReports(&reports), tumbrex::CrashReportDatabase::kOk);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].uuid.ToString(), crashes[0][4]);
}

TEST_F(ExportsTest, WerCallbackTakesTheCrashOfAnotherProcess) {
  const std::wstring product = ProductName(L"FaultcatchWer");
  const fs::path address_file = fs::temp_directory_path() / (product + L".address");
  tumbrex::test::ChildProcess child({L"--register-for-wer", product, record_->wstring(),
                                     address_file.wstring()});
  ASSERT_TRUE(child.WaitUntilReady());
  uintptr_t address = 0;
  std::ifstream(address_file) >> address;
  fs::remove(address_file);
  ASSERT_NE(address, 0u);

  // WER names a thread of the crashed process.
  const DWORD pid = GetProcessId(child.process());
  const DWORD thread_id = AThreadOf(pid);
  ASSERT_NE(thread_id, 0u);
  HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, thread_id);
  tumbrex::WerRuntimeExceptionInformation info = {};
  info.size = sizeof(info);
  info.process = child.process();
  info.thread = thread;
  info.exception_record.ExceptionCode = 0xC0000409;
  info.context.ContextFlags = CONTEXT_FULL;
  info.is_fatal = TRUE;
  void* context = reinterpret_cast<void*>(address);

  // What the callback must leave to WER.
  for (auto change : std::vector<std::function<void(tumbrex::WerRuntimeExceptionInformation*)>>{
           [](auto* i) { i->is_fatal = FALSE; }, [](auto* i) { i->size = 1416; }}) {
    tumbrex::WerRuntimeExceptionInformation refused = info;
    change(&refused);
    int claimed = TRUE;
    EXPECT_EQ(OutOfProcessExceptionEventCallback(context, &refused, &claimed, nullptr, nullptr,
                                                 nullptr),
              S_OK);
    EXPECT_EQ(claimed, FALSE);
  }
  int claimed = TRUE;
  EXPECT_EQ(OutOfProcessExceptionEventCallback(nullptr, &info, &claimed, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(claimed, FALSE);

  // A block whose record pointer leads elsewhere (here: onto the block's
  // own first bytes) is refused, and nothing is written.
  const uintptr_t record_pointer = address + offsetof(tumbrex::WerContextBlock, exception_pointers);
  uintptr_t original = 0;
  ASSERT_TRUE(ReadProcessMemory(child.process(), reinterpret_cast<void*>(record_pointer), &original,
                                sizeof(original), nullptr));
  ASSERT_TRUE(WriteProcessMemory(child.process(), reinterpret_cast<void*>(record_pointer), &address,
                                 sizeof(address), nullptr));
  claimed = TRUE;
  EXPECT_EQ(OutOfProcessExceptionEventCallback(context, &info, &claimed, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(claimed, FALSE);
  int32_t version = 0;
  ASSERT_TRUE(ReadProcessMemory(child.process(), context, &version, sizeof(version), nullptr));
  EXPECT_EQ(version, 1);
  ASSERT_TRUE(WriteProcessMemory(child.process(), reinterpret_cast<void*>(record_pointer),
                                 &original, sizeof(original), nullptr));

  // The handler program's dump has 10 seconds; on a loaded machine Wine's
  // dump writer can take longer, and the callback then leaves the crash to
  // WER. Such a late dump still ends in dump-done, so a second call is
  // answered at once.
  HRESULT result = S_OK;
  for (int attempt = 0; attempt < 3 && result == S_OK; ++attempt) {
    claimed = FALSE;
    result = OutOfProcessExceptionEventCallback(context, &info, &claimed, nullptr, nullptr,
                                                nullptr);
  }
  EXPECT_EQ(result, E_FAIL);
  EXPECT_EQ(claimed, TRUE);
  EXPECT_EQ(child.Finish(), 0xC0000409u);
  const Record dumps = Lines("dump", pid);
  ASSERT_GE(dumps.size(), 2u);
  EXPECT_EQ(dumps.back()[2], std::to_string(thread_id));
  EXPECT_EQ(dumps.back()[3], "c0000409");
  CloseHandle(thread);
}

TEST_F(ExportsTest, RedirectStderrAppendsToAFileOfTheProduct) {
  // Leaves this process's standard error in the file: the last test.
  const fs::path file = ProductDirectory(product_) / L"faultcatch.log";
  ASSERT_TRUE(redirect_stderr(base::WideToUtf8(product_).c_str(), "faultcatch.log"));
  update_annotation("after", "redirect");
  std::fflush(stderr);
  EXPECT_THAT(ReadAll(file), HasSubstr("update_annotation: after = redirect"));
}

}  // namespace
}  // namespace crash_reporter

int main(int argc, char** argv) {
  return tumbrex::test::RunChildModeOrTests(
      argc, argv,
      {{L"--attach-and-dump", 1, crash_reporter::AttachAndDump},
       {L"--register-and-crash", 2, crash_reporter::RegisterAndCrash},
       {L"--register-for-wer", 3, crash_reporter::RegisterForWer}});
}
