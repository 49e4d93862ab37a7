// Crash path under Wine: from a crash in a client process to the moment its
// crash filter sets the handler program's crash-request event, and from
// there to the client's exit, median over 20 crashes each. The handler program is the test handler
// (tumbrex/client/testing/test_handler.h), which writes a minidump and a
// report before it ends the client. The floor does the same essential work
// with the least code: a crash filter that only sets an event, and a
// handler (this process) that writes a minidump of the client and ends it.
//
// Each crash runs in a fresh client; starting the client and its handler is
// not timed. Times come from QueryPerformanceCounter, which all processes
// share. The moment of the signal is taken by a relay thread of the client
// that the filter's event wakes and that passes the signal on, in both
// paths alike.

#include <windows.h>
// After windows.h, which they need.
#include <dbghelp.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "mini_sorrelite/base/utf_string_conversions.h"
#include "tumbrex/client/crash_time_state.h"
#include "tumbrex/client/testing/test_handler.h"
#include "tumbrex/client/tumbrex_client.h"
#include "tumbrex/util/win/command_line.h"
#include "tumbrex/util/win/pipe_name.h"
#include "tumbrex/util/win/scoped_handle.h"

namespace tumbrex {
namespace {

constexpr int kCrashes = 20;

// Shared between the benchmark and one client.
struct SharedTimes {
  int64_t crash;     // QPC just before the crashing instruction.
  int64_t signaled;  // QPC when the relay saw the filter's event.
  // Floor client: where its exception information lies.
  uint64_t exception_pointers;
  uint32_t thread_id;
};

int64_t Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

double Milliseconds(int64_t ticks) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

SharedTimes* MapShared(HANDLE mapping) {
  return static_cast<SharedTimes*>(
      MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(SharedTimes)));
}

// Stands between the crash filter and `target`: the filter now sets the
// returned event, whose signal is stamped and passed on to `target`.
HANDLE StartRelay(SharedTimes* shared, HANDLE target) {
  static SharedTimes* relay_shared;
  static HANDLE relay_target;
  static HANDLE relay_event;
  relay_shared = shared;
  relay_target = target;
  relay_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  CreateThread(
      nullptr, 0,
      [](void*) -> DWORD {
        WaitForSingleObject(relay_event, INFINITE);
        relay_shared->signaled = Now();
        SetEvent(relay_target);
        return 0;
      },
      nullptr, 0, nullptr);
  return relay_event;
}

[[noreturn]] void StampAndCrash(SharedTimes* shared) {
  shared->crash = Now();
  __asm__ volatile("ud2");
  __builtin_unreachable();
}

// A client of one measurement: this program in a child mode.
class Client {
 public:
  explicit Client(const std::vector<std::wstring>& arguments) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command_line;
    AppendCommandLineArgument(self, &command_line);
    for (const std::wstring& argument : arguments) AppendCommandLineArgument(argument, &command_line);
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION info = {};
    if (CreateProcessW(self, &command_line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &info)) {
      process_.reset(info.hProcess);
      CloseHandle(info.hThread);
      pid_ = info.dwProcessId;
    }
  }
  HANDLE process() const { return process_.get(); }
  DWORD pid() const { return pid_; }
  // Waits for the exit; returns the time it was seen and the exit code.
  int64_t WaitForExit(DWORD* exit_code) {
    WaitForSingleObject(process_.get(), INFINITE);
    const int64_t now = Now();
    GetExitCodeProcess(process_.get(), exit_code);
    return now;
  }

 private:
  ScopedKernelHANDLE process_;
  DWORD pid_ = 0;
};

std::wstring UniqueName(const wchar_t* what) {
  return std::wstring(L"tumbrex_bench_") + what + L"_" + std::to_wstring(GetCurrentProcessId()) +
         L"_" + base::Utf8ToWide(RandomString());
}

struct Sample {
  double to_handler_ms;
  double to_exit_ms;
  double total_ms;
};

// The client side of one measurement with the test handler: starts it,
// tells the benchmark, waits for the go and crashes.
int RunHandlerClient(const std::wstring& database, const std::wstring& mapping_name, const std::wstring& ready_name,
                     const std::wstring& go_name) {
  ScopedKernelHANDLE mapping(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, mapping_name.c_str()));
  ScopedKernelHANDLE ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, ready_name.c_str()));
  ScopedKernelHANDLE go(OpenEventW(SYNCHRONIZE, FALSE, go_name.c_str()));
  if (!mapping.is_valid() || !ready.is_valid() || !go.is_valid()) return 2;
  SharedTimes* shared = MapShared(mapping.get());
  TumbrexClient client;
  if (!client.StartHandler(test::TestHandlerPath(), base::FilePath(database), "", {}, {}, {})) {
    return 3;
  }
  g_crash_request_event = StartRelay(shared, g_crash_request_event);
  SetEvent(ready.get());
  WaitForSingleObject(go.get(), INFINITE);
  StampAndCrash(shared);
}

// The floor's client: a filter that publishes its exception and sets an event.
SharedTimes* g_floor_shared;
HANDLE g_floor_crash_event;

LONG WINAPI FloorFilter(EXCEPTION_POINTERS* pointers) {
  g_floor_shared->exception_pointers = reinterpret_cast<uintptr_t>(pointers);
  g_floor_shared->thread_id = GetCurrentThreadId();
  SetEvent(g_floor_crash_event);
  Sleep(INFINITE);
  return EXCEPTION_CONTINUE_SEARCH;
}

int RunFloorClient(const std::wstring& mapping_name, const std::wstring& ready_name,
                   const std::wstring& go_name, const std::wstring& crash_name) {
  ScopedKernelHANDLE mapping(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, mapping_name.c_str()));
  ScopedKernelHANDLE ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, ready_name.c_str()));
  ScopedKernelHANDLE go(OpenEventW(SYNCHRONIZE, FALSE, go_name.c_str()));
  const HANDLE crash_event = OpenEventW(EVENT_MODIFY_STATE, FALSE, crash_name.c_str());
  if (!mapping.is_valid() || !ready.is_valid() || !go.is_valid() || !crash_event) return 2;
  g_floor_shared = MapShared(mapping.get());
  g_floor_crash_event = StartRelay(g_floor_shared, crash_event);
  SetUnhandledExceptionFilter(&FloorFilter);
  SetEvent(ready.get());
  WaitForSingleObject(go.get(), INFINITE);
  StampAndCrash(g_floor_shared);
}

class Measurement {
 public:
  Measurement()
      : mapping_name_(UniqueName(L"map")),
        ready_name_(UniqueName(L"ready")),
        go_name_(UniqueName(L"go")),
        mapping_(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                    sizeof(SharedTimes), mapping_name_.c_str())),
        ready_(CreateEventW(nullptr, TRUE, FALSE, ready_name_.c_str())),
        go_(CreateEventW(nullptr, TRUE, FALSE, go_name_.c_str())),
        shared_(MapShared(mapping_.get())) {}
  ~Measurement() { UnmapViewOfFile(shared_); }

  std::vector<std::wstring> Names() const { return {mapping_name_, ready_name_, go_name_}; }
  bool WaitReady(const Client& client) {
    const HANDLE handles[] = {ready_.get(), client.process()};
    return WaitForMultipleObjects(2, handles, FALSE, 60000) == WAIT_OBJECT_0;
  }
  void Go() { SetEvent(go_.get()); }
  const SharedTimes& shared() const { return *shared_; }

 private:
  const std::wstring mapping_name_, ready_name_, go_name_;
  ScopedKernelHANDLE mapping_, ready_, go_;
  SharedTimes* shared_;
};

bool MeasureHandlerCrash(const base::FilePath& directory, Sample* sample) {
  Measurement measurement;
  std::vector<std::wstring> arguments = {L"--bench-handler-client",
                                         directory.Append(L"db").value()};
  for (const std::wstring& name : measurement.Names()) arguments.push_back(name);
  Client client(arguments);
  if (!measurement.WaitReady(client)) return false;
  measurement.Go();
  DWORD exit_code = 0;
  const int64_t exit = client.WaitForExit(&exit_code);
  if (exit_code != EXCEPTION_ILLEGAL_INSTRUCTION) return false;
  const SharedTimes& times = measurement.shared();
  sample->to_handler_ms = Milliseconds(times.signaled - times.crash);
  sample->to_exit_ms = Milliseconds(exit - times.signaled);
  sample->total_ms = Milliseconds(exit - times.crash);
  return true;
}

bool MeasureFloorCrash(const base::FilePath& directory, Sample* sample) {
  Measurement measurement;
  const std::wstring crash_name = UniqueName(L"crash");
  ScopedKernelHANDLE crash_event(CreateEventW(nullptr, FALSE, FALSE, crash_name.c_str()));
  std::vector<std::wstring> arguments = {L"--bench-floor-client"};
  for (const std::wstring& name : measurement.Names()) arguments.push_back(name);
  arguments.push_back(crash_name);
  Client client(arguments);
  if (!measurement.WaitReady(client)) return false;
  measurement.Go();
  WaitForSingleObject(crash_event.get(), INFINITE);
  ScopedFileHANDLE dump(CreateFileW(directory.Append(L"floor.dmp").value().c_str(), GENERIC_WRITE,
                                    0, nullptr, CREATE_ALWAYS, 0, nullptr));
  MINIDUMP_EXCEPTION_INFORMATION exception = {};
  exception.ThreadId = measurement.shared().thread_id;
  exception.ExceptionPointers =
      reinterpret_cast<EXCEPTION_POINTERS*>(measurement.shared().exception_pointers);
  exception.ClientPointers = TRUE;
  const bool dumped = MiniDumpWriteDump(client.process(), client.pid(), dump.get(), MiniDumpNormal,
                                        &exception, nullptr, nullptr);
  TerminateProcess(client.process(), EXCEPTION_ILLEGAL_INSTRUCTION);
  DWORD exit_code = 0;
  const int64_t exit = client.WaitForExit(&exit_code);
  const SharedTimes& times = measurement.shared();
  sample->to_handler_ms = Milliseconds(times.signaled - times.crash);
  sample->to_exit_ms = Milliseconds(exit - times.signaled);
  sample->total_ms = Milliseconds(exit - times.crash);
  return dumped;
}

// A new directory below the temporary directory, removed with its content.
class ScratchDirectory {
 public:
  ScratchDirectory()
      : path_(std::filesystem::temp_directory_path() / UniqueName(L"dir")) {
    std::filesystem::create_directories(path_);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  base::FilePath Root() const { return base::FilePath(path_.wstring()); }

 private:
  std::filesystem::path path_;
};

void BM_CrashPath(benchmark::State& state) {
  for (auto _ : state) {
    ScratchDirectory directory;
    std::vector<Sample> handler, floor;
    for (int i = 0; i < kCrashes; ++i) {
      Sample sample;
      if (!MeasureHandlerCrash(directory.Root(), &sample)) {
        state.SkipWithError("a crash with the test handler did not go as expected");
        return;
      }
      handler.push_back(sample);
      if (!MeasureFloorCrash(directory.Root(), &sample)) {
        state.SkipWithError("a floor crash did not go as expected");
        return;
      }
      floor.push_back(sample);
    }
    const auto median = [](const std::vector<Sample>& samples, double Sample::*field) {
      std::vector<double> values;
      for (const Sample& sample : samples) values.push_back(sample.*field);
      return Median(values);
    };
    const double handler_total = median(handler, &Sample::total_ms);
    const double floor_total = median(floor, &Sample::total_ms);
    state.counters["crash_to_exit_ms"] = handler_total;
    state.counters["floor_crash_to_exit_ms"] = floor_total;
    state.counters["ratio_crash_to_exit"] = handler_total / floor_total;
    const double to_signal = median(handler, &Sample::to_handler_ms);
    const double to_exit = median(handler, &Sample::to_exit_ms);
    const double floor_to_signal = median(floor, &Sample::to_handler_ms);
    const double floor_to_exit = median(floor, &Sample::to_exit_ms);
    state.counters["crash_to_signal_ms"] = to_signal;
    state.counters["signal_to_exit_ms"] = to_exit;
    state.counters["floor_crash_to_signal_ms"] = floor_to_signal;
    state.counters["floor_signal_to_exit_ms"] = floor_to_exit;
    state.counters["ratio_crash_to_signal"] = to_signal / floor_to_signal;
    state.counters["ratio_signal_to_exit"] = to_exit / floor_to_exit;
  }
}
BENCHMARK(BM_CrashPath)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tumbrex

int main(int argc, char** argv) {
  std::vector<std::wstring> arguments;
  int count = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    arguments.assign(wide, wide + count);
    LocalFree(wide);
  }
  if (arguments.size() == 6 && arguments[1] == L"--bench-handler-client") {
    return tumbrex::RunHandlerClient(arguments[2], arguments[3], arguments[4], arguments[5]);
  }
  if (arguments.size() == 6 && arguments[1] == L"--bench-floor-client") {
    return tumbrex::RunFloorClient(arguments[2], arguments[3], arguments[4], arguments[5]);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
