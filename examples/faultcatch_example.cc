// Loads Faultcatch.dll as a platform process does and uses it with the
// test handler program (tumbrex_test_handler.exe, built beside this
// program) in place of tumbrex_handler.exe: registers a crash handler,
// updates annotations, adds a memory range, asks for a dump without a
// crash, prints the report counts (the library logs the listing on
// standard error), then starts itself again as a child that registers and
// crashes, and shows that the crash added a report.
//
//   faultcatch_example.exe            the whole story
//   faultcatch_example.exe --crash    the crashing child

#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "faultcatch.h"
#include "loaded_dll.h"

namespace {

constexpr wchar_t kProduct[] = L"FaultcatchExample";

#define FAULTCATCH(name) dll.Get<decltype(&::name)>(#name)

std::wstring ProgramDirectory() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring directory(path, length);
  return directory.substr(0, directory.find_last_of(L'\\') + 1);
}

bool Register(const LoadedDll& dll) {
  const std::wstring handler = ProgramDirectory() + L"tumbrex_test_handler.exe";
  const wchar_t* keys[] = {L"channel", L"build"};
  const wchar_t* values[] = {L"beta", L"4711"};
  return FAULTCATCH(register_crash_handler)(kProduct, L"1.2.3", L"ExampleId", handler.c_str(),
                                            keys, values, 2, nullptr, 0);
}

struct Counts {
  int32_t pending = 0, uploaded = 0, skipped = 0;
};

bool PrintCounts(const LoadedDll& dll, const char* when, Counts* counts) {
  if (!FAULTCATCH(dump_status)(&counts->pending, &counts->uploaded, &counts->skipped)) {
    std::printf("dump_status failed\n");
    return false;
  }
  std::printf("Reports %s: %d pending, %d uploaded, %d skipped\n", when, counts->pending,
              counts->uploaded, counts->skipped);
  return true;
}

int Crash() {
  LoadedDll dll(L"Faultcatch.dll");
  if (!Register(dll)) return 2;
  FAULTCATCH(update_annotation)("last_step", "about to crash");
  FAULTCATCH(trigger_ud2_crash)();
  return 3;
}

int Story() {
  LoadedDll dll(L"Faultcatch.dll");
  if (!Register(dll)) {
    std::printf("register_crash_handler failed\n");
    return 1;
  }
  char text[261];
  FAULTCATCH(get_ipc_pipename)(text);
  std::printf("Crash handler started, pipe %s\n", text);
  FAULTCATCH(get_client_id)(text, sizeof(text));
  std::printf("Client id %s\n", text);

  FAULTCATCH(update_annotation)("channel", "stable");
  FAULTCATCH(update_annotation)("session", "42");
  FAULTCATCH(update_stack_traces)("main\n  Story\n    update_stack_traces");
  static char game_state[4096] = "level 3, 2 players";
  std::printf("add_memory_range: %s\n",
              FAULTCATCH(add_memory_range)(game_state, sizeof(game_state)) ? "added" : "failed");

  char** keys = nullptr;
  char** values = nullptr;
  const uint32_t count = FAULTCATCH(get_annotations)(&keys, &values);
  std::printf("%u annotations:\n", count);
  for (uint32_t i = 0; i < count; ++i) {
    std::printf("  %s = %s\n", keys[i], values[i]);
    CoTaskMemFree(keys[i]);
    CoTaskMemFree(values[i]);
  }
  CoTaskMemFree(keys);
  CoTaskMemFree(values);

  Counts before;
  if (!PrintCounts(dll, "before the dump", &before)) return 1;
  std::printf("Dump without a crash...\n");
  FAULTCATCH(send_simulated_crash_report)();
  Counts after_dump;
  if (!PrintCounts(dll, "after the dump", &after_dump)) return 1;

  std::printf("Starting a child that registers and crashes...\n");
  wchar_t program[MAX_PATH];
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring command_line = L"\"" + std::wstring(program) + L"\" --crash";
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION child = {};
  if (!CreateProcessW(program, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &child)) {
    std::printf("CreateProcess failed: %lu\n", GetLastError());
    return 1;
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD exit_code = 0;
  GetExitCodeProcess(child.hProcess, &exit_code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  std::printf("The child ended with 0x%08lX (0xC000001D: illegal instruction)\n", exit_code);

  Counts after_crash;
  if (!PrintCounts(dll, "after the crash", &after_crash)) return 1;
  const bool written = after_crash.pending == after_dump.pending + 1;
  std::printf(written ? "The crash report was written.\n" : "No crash report was written.\n");
  return written && after_dump.pending == before.pending + 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Unbuffered, so these lines and the library's log lines on standard
  // error come out in order.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc == 2 && std::string(argv[1]) == "--crash") return Crash();
  return Story();
}
