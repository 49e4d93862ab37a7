// tumbrex/client/testing/test_handler_main.cc
//
// The test handler program; what it does is described in test_handler.h.

#include <windows.h>
// After windows.h, which they need.
#include <dbghelp.h>
#include <shellapi.h>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mini_sorrelite/base/utf_string_conversions.h"
#include "tumbrex/client/crash_report_database.h"
#include "tumbrex/client/crash_time_state.h"
#include "tumbrex/client/testing/process_crash_info.h"
#include "tumbrex/client/testing/test_handler_options.h"
#include "tumbrex/util/win/initial_client_data.h"
#include "tumbrex/util/win/named_pipe_instance.h"
#include "tumbrex/util/win/registration_messages.h"
#include "tumbrex/util/win/scoped_handle.h"

namespace tumbrex {
namespace test {
namespace {

// Five minutes, 300000 ms. WaitForClients makes one deadline of it for the whole run, so a handler
// whose clients stay alive still exits, with code 0.
constexpr DWORD kLifetimeMs = 5 * 60 * 1000;

// Appends whole lines to the record file, from any thread. The file is open
// only while a line is written, so a test can remove it while this program
// still runs.
class Record {
 public:
  explicit Record(const base::FilePath& path) : path_(path) {}

  // Joins the fields with tabs, escaping backslash, tab and newline so that a field cannot break
  // the layout: the fields "argument" and "C:\a" become argument, a tab and C:\\a. With an empty
  // path nothing is recorded, and a file that cannot be opened drops the line without an error.
  void Write(const std::vector<std::string>& fields) {
    if (path_.empty()) return;
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) line += '\t';
      for (char c : fields[i]) {
        if (c == '\\') {
          line += "\\\\";
        } else if (c == '\t') {
          line += "\\t";
        } else if (c == '\n') {
          line += "\\n";
        } else {
          line += c;
        }
      }
    }
    line += '\n';
    std::lock_guard<std::mutex> lock(mutex_);
    // FILE_APPEND_DATA puts the line at the end of the file, and OPEN_ALWAYS creates the file
    // again if a test has removed it. FILE_SHARE_DELETE allows that removal even during a write.
    ScopedFileHANDLE file(CreateFileW(path_.value().c_str(), FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written;
    if (file.is_valid()) {
      WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
  }

 private:
  const base::FilePath path_;
  std::mutex mutex_;
};

// Lower-case digits without a prefix, padded with zeros to `width`: Hex(0x517a7ed, 8) gives
// 0517a7ed. A 64-bit value takes at most 16 digits, so the buffer holds it as long as `width`
// stays below 24.
std::string Hex(uint64_t value, int width = 0) {
  char text[24];
  std::snprintf(text, sizeof(text), "%0*" PRIx64, width, value);
  return text;
}

struct Client {
  DWORD pid = 0;
  ScopedKernelHANDLE process;
  // This program's handles of the client's events.
  ScopedKernelHANDLE crash_request;
  ScopedKernelHANDLE dump_request;
  ScopedKernelHANDLE dump_done;
  uint64_t crash_exception_info_address = 0;
  uint64_t non_crash_exception_info_address = 0;
};

// Serves the pipe on background threads and the clients' events on the thread that calls Run. A
// pipe thread's work on a client ends when Register adds it to clients_; dumping, terminating and
// removing it happen on the Run thread.
class TestHandler {
 public:
  explicit TestHandler(const TestHandlerOptions& options)
      : options_(options),
        record_(options.record),
        clients_changed_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

  // Records the arguments first, so they are on file in the exit-before-ping mode too. The initial
  // client takes over the handles from the command line and must be in clients_ before
  // WaitForClients runs, because an empty list ends the program.
  int Run() {
    for (const std::wstring& argument : options_.arguments) {
      record_.Write({"argument", base::WideToUtf8(argument)});
    }
    if (options_.failure == TestHandlerFailure::kExitBeforePing) return 0;

    auto initial = std::make_unique<Client>();
    initial->process.reset(options_.client_process);
    initial->pid = GetProcessId(options_.client_process);
    initial->crash_request.reset(options_.crash_request_event);
    initial->dump_request.reset(options_.dump_request_event);
    initial->dump_done.reset(options_.dump_done_event);
    initial->crash_exception_info_address = options_.crash_exception_info_address;
    initial->non_crash_exception_info_address = options_.non_crash_exception_info_address;
    clients_.push_back(std::move(initial));

    // The threads end with the process.
    std::thread(&TestHandler::ServeInstance, this, options_.pipe_instance).detach();
    const std::wstring name = PipeName(options_.pipe_instance);
    if (!name.empty()) {
      // A second instance of the same pipe lets another client connect while an open connection
      // holds the first. If it cannot be made, the program goes on with one.
      const HANDLE second = CreateNamedPipeInstance(name, /*first_instance=*/false);
      if (second != INVALID_HANDLE_VALUE) {
        std::thread(&TestHandler::ServeInstance, this, second).detach();
      }
    }
    return WaitForClients();
  }

 private:
  enum class Signal { kEnded, kCrash, kDump };

  // The name of the pipe of which `instance` is the server end.
  static std::wstring PipeName(HANDLE instance) {
    alignas(FILE_NAME_INFO) char buffer[sizeof(FILE_NAME_INFO) + MAX_PATH * sizeof(wchar_t)];
    auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer);
    if (!GetFileInformationByHandleEx(instance, FileNameInfo, info, sizeof(buffer))) return L"";
    // Relative to the pipe file system: "\<name>".
    return L"\\\\.\\pipe" + std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
  }

  // Handles one signal per turn: a client's exit, crash or dump request. Returns 0 when no clients
  // are left or the deadline has passed, and 1 when the wait itself fails.
  int WaitForClients() {
    const ULONGLONG deadline = GetTickCount64() + kLifetimeMs;
    for (;;) {
      // Built anew on each turn, because registrations and exits change the set. Slot 0 is
      // clients_changed_, and client k, counted from 0, has slots 3k+1 to 3k+3, so 21 clients fill
      // the 64 handles one wait accepts. If several are signaled the lowest slot wins, so a
      // client's exit is seen before its requests.
      std::vector<HANDLE> handles = {clients_changed_.get()};
      std::vector<std::pair<Client*, Signal>> signals;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (clients_.empty()) return 0;
        for (const auto& client : clients_) {
          handles.push_back(client->process.get());
          signals.emplace_back(client.get(), Signal::kEnded);
          handles.push_back(client->crash_request.get());
          signals.emplace_back(client.get(), Signal::kCrash);
          handles.push_back(client->dump_request.get());
          signals.emplace_back(client.get(), Signal::kDump);
        }
      }
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) return 0;
      const DWORD result = WaitForMultipleObjects(static_cast<DWORD>(handles.size()),
                                                  handles.data(), FALSE,
                                                  static_cast<DWORD>(deadline - now));
      if (result == WAIT_TIMEOUT) return 0;
      // More clients than one wait can watch, or a closed handle.
      if (result == WAIT_FAILED) return 1;
      if (result < WAIT_OBJECT_0 + 1 || result >= WAIT_OBJECT_0 + handles.size()) continue;
      // `signals` has no entry for slot 0, hence the 1: slot 5 maps to signals[4], the crash
      // request of the second client.
      const auto& [client, signal] = signals[result - WAIT_OBJECT_0 - 1];
      switch (signal) {
        case Signal::kEnded:
          Remove(client);
          break;
        case Signal::kCrash: {
          // The client must still be alive for the dump. It then ends with the exception code as
          // its exit code, or 0 if that could not be read. Its entry stays until the process
          // handle is signaled and kEnded removes it.
          const DWORD code = Dump(*client, client->crash_exception_info_address, "crash");
          TerminateProcess(client->process.get(), code);
          break;
        }
        case Signal::kDump:
          // dump_done is set after Dump returns, so a client that waits for it finds the report
          // and the record lines complete. kNoDumpDone leaves out the signal alone.
          Dump(*client, client->non_crash_exception_info_address, "dump");
          if (options_.failure != TestHandlerFailure::kNoDumpDone) {
            SetEvent(client->dump_done.get());
          }
          break;
      }
    }
  }

  void Remove(Client* client) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = clients_.begin(); it != clients_.end(); ++it) {
      if (it->get() == client) {
        clients_.erase(it);
        return;
      }
    }
  }

  // Reads the exception information at `info_address` and what the client's
  // module-info blocks hold, writes the report and records it under `kind`.
  // Returns the exception code (0 when it could not be read).
  DWORD Dump(const Client& client, uint64_t info_address, const char* kind) {
    const HANDLE process = client.process.get();
    ExceptionInfoBlock block = {};
    EXCEPTION_POINTERS pointers = {};
    EXCEPTION_RECORD exception = {};
    // Follows pointers through the client's memory, from the block to EXCEPTION_POINTERS to the
    // exception record. A failed read stops the chain and the structures after it stay zero, so
    // the thread ID can be known while the code is 0.
    const bool has_exception =
        ReadProcessBytes(process, info_address, &block, sizeof(block)) &&
        ReadProcessBytes(process, block.exception_pointers, &pointers, sizeof(pointers)) &&
        ReadProcessBytes(process, reinterpret_cast<uintptr_t>(pointers.ExceptionRecord),
                         &exception, sizeof(exception));
    const std::string pid = std::to_string(client.pid);
    ProcessCrashInfo info;
    // These lines and the report come before the `kind` line, so a reader that sees the crash or
    // dump line can expect the rest to be there.
    if (ReadProcessCrashInfo(process, &info)) {
      for (const auto& [key, value] : info.simple_annotations) {
        record_.Write({"simple-annotation", pid, key, value});
      }
      for (const MemoryRange& range : info.memory_ranges) {
        record_.Write({"memory-range", pid, Hex(range.base), Hex(range.size)});
      }
      for (const ListedAnnotation& annotation : info.annotations) {
        record_.Write({"annotation", pid, annotation.name, annotation.value});
      }
    }
    const std::string report = WriteReport(client, block, has_exception);
    record_.Write({kind, pid, std::to_string(block.thread_id), Hex(exception.ExceptionCode, 8),
                   report});
    return exception.ExceptionCode;
  }

  // Writes a minidump of the client as a pending report; returns the
  // report's UUID text, or "none".
  std::string WriteReport(const Client& client, const ExceptionInfoBlock& block,
                          bool has_exception) {
    if (options_.database.empty()) return "none";
    std::unique_ptr<CrashReportDatabase> database =
        CrashReportDatabase::Initialize(options_.database);
    std::unique_ptr<CrashReportDatabase::WritableReport> report;
    if (!database || database->CreateReport(&report) != CrashReportDatabase::kOk) return "none";

    // The minidump goes through a temporary file, since the report's writer
    // does not hand out its handle.
    wchar_t directory[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    // Given 0 as its number, GetTempFileNameW creates an empty file to reserve the name.
    // CREATE_ALWAYS opens that file again, and FILE_FLAG_DELETE_ON_CLOSE removes it when
    // `temporary` closes, on the failing returns too.
    if (GetTempPathW(MAX_PATH + 1, directory) == 0 ||
        GetTempFileNameW(directory, L"thd", 0, path) == 0) {
      return "none";
    }
    ScopedFileHANDLE temporary(CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                           CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!temporary.is_valid()) return "none";
    MINIDUMP_EXCEPTION_INFORMATION exception = {};
    exception.ThreadId = block.thread_id;
    exception.ExceptionPointers = reinterpret_cast<EXCEPTION_POINTERS*>(block.exception_pointers);
    // TRUE marks ExceptionPointers as an address in the client, so MiniDumpWriteDump reads it
    // there and not in this process.
    exception.ClientPointers = TRUE;
    if (!MiniDumpWriteDump(client.process.get(), client.pid, temporary.get(), MiniDumpNormal,
                           has_exception ? &exception : nullptr, nullptr, nullptr)) {
      return "none";
    }
    std::string dump(GetFileSize(temporary.get(), nullptr), '\0');
    DWORD read = 0;
    // The rewind makes the read start at the first byte of the dump. SetFilePointer returns the
    // new position, so a result other than 0 is a failure. So is a short read.
    if (SetFilePointer(temporary.get(), 0, nullptr, FILE_BEGIN) != 0 ||
        !::ReadFile(temporary.get(), &dump[0], static_cast<DWORD>(dump.size()), &read, nullptr) ||
        read != dump.size() || !report->Writer()->Write(dump.data(), dump.size())) {
      return "none";
    }
    UUID uuid;
    if (database->CommitReport(std::move(report), &uuid) != CrashReportDatabase::kOk) {
      return "none";
    }
    return uuid.ToString();
  }

  void ServeInstance(HANDLE pipe) {
    for (;;) {
      // A client can connect as soon as the instance exists, before this call. The call then fails
      // with ERROR_PIPE_CONNECTED, although the connection is good. Errors other than that and
      // ERROR_NO_DATA end this thread.
      if (!ConnectNamedPipe(pipe, nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_NO_DATA) {
          // The client came and went already.
          DisconnectNamedPipe(pipe);
          continue;
        }
        if (error != ERROR_PIPE_CONNECTED) return;
      }
      ServeConnection(pipe);
      DisconnectNamedPipe(pipe);
    }
  }

  void ServeConnection(HANDLE pipe) {
    ClientToServerMessage message;
    DWORD read = 0;
    if (!::ReadFile(pipe, &message, sizeof(message), &read, nullptr) || read != sizeof(message)) {
      return;
    }
    ULONG pid = 0;
    GetNamedPipeClientProcessId(pipe, &pid);
    ServerToClientMessage reply = {};
    if (message.type == ClientToServerMessage::kPingRequest) {
      record_.Write({"ping", std::to_string(pid)});
    } else if (message.type == ClientToServerMessage::kRegistrationRequest &&
               message.version == ClientToServerMessage::kRegistrationVersion) {
      // The pipe itself reports `pid`, so a message that names a different process is recorded
      // with both IDs and dropped before a process is opened.
      if (message.client_pid != pid) {
        record_.Write({"rejected-registration", std::to_string(message.client_pid),
                       std::to_string(pid)});
        return;
      }
      if (options_.failure != TestHandlerFailure::kNoReply && !Register(message, &reply)) return;
      record_.Write({"registration", std::to_string(pid)});
    } else {
      return;
    }
    if (options_.failure != TestHandlerFailure::kNoReply) {
      // The reply holds three 32-bit handle values, at least 12 bytes, so the 8 bytes of
      // kShortReply cut it off.
      const DWORD size = options_.failure == TestHandlerFailure::kShortReply ? 8 : sizeof(reply);
      DWORD written;
      if (!WriteFile(pipe, &reply, size, &written, nullptr)) return;
    }
    // Keeps the instance until the client closes its end, so it reads the
    // reply before the disconnect discards it.
    char byte;
    while (::ReadFile(pipe, &byte, 1, &read, nullptr)) {
    }
  }

  // Opens the registering client, makes its three events, duplicates them
  // into it and starts serving it.
  bool Register(const ClientToServerMessage& message, ServerToClientMessage* reply) {
    auto client = std::make_unique<Client>();
    client->pid = message.client_pid;
    // PROCESS_DUP_HANDLE is for placing the events in the client, PROCESS_VM_READ and
    // PROCESS_QUERY_INFORMATION are for Dump, PROCESS_TERMINATE is for ending it after a crash,
    // and SYNCHRONIZE is for waiting on its exit.
    client->process.reset(OpenProcess(PROCESS_DUP_HANDLE | PROCESS_QUERY_INFORMATION |
                                          PROCESS_VM_READ | PROCESS_TERMINATE | SYNCHRONIZE,
                                      FALSE, message.client_pid));
    if (!client->process.is_valid()) return false;
    client->crash_exception_info_address = message.crash_exception_info_address;
    client->non_crash_exception_info_address = message.non_crash_exception_info_address;
    ScopedKernelHANDLE* events[] = {&client->crash_request, &client->dump_request,
                                    &client->dump_done};
    int32_t* values[] = {&reply->crash_request_event, &reply->dump_request_event,
                         &reply->dump_done_event};
    for (int i = 0; i < 3; ++i) {
      events[i]->reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
      HANDLE in_client = nullptr;
      if (!events[i]->is_valid() ||
          !DuplicateHandle(GetCurrentProcess(), events[i]->get(), client->process.get(),
                           &in_client, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        return false;
      }
      *values[i] = HandleToInt(in_client);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      clients_.push_back(std::move(client));
    }
    // Set after the client is in the list, so the woken WaitForClients finds it. The event stays
    // set until a wait consumes it, so a registration that arrives during a dump is picked up
    // afterwards.
    SetEvent(clients_changed_.get());
    return true;
  }

  const TestHandlerOptions options_;
  Record record_;
  ScopedKernelHANDLE clients_changed_;
  std::mutex mutex_;
  // Held by pointer so that a Client keeps its address when a registration makes the vector grow:
  // WaitForClients uses these addresses after it has released the lock.
  std::vector<std::unique_ptr<Client>> clients_;
};

}  // namespace
}  // namespace test
}  // namespace tumbrex

int main() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return 2;
  const std::vector<std::wstring> arguments(argv, argv + count);
  LocalFree(argv);
  tumbrex::test::TestHandlerOptions options;
  std::string error;
  const auto environment = [](const wchar_t* name) {
    wchar_t value[MAX_PATH * 2];
    const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH * 2);
    // If the value does not fit, GetEnvironmentVariableW returns the size it needs, so 520 or more
    // counts as not set, as 0 does. The longest value accepted has 519 characters.
    return length > 0 && length < MAX_PATH * 2 ? std::wstring(value, length) : std::wstring();
  };
  if (!tumbrex::test::ParseTestHandlerCommandLine(arguments, environment, &options, &error)) {
    std::fprintf(stderr, "tumbrex_test_handler: %s\n", error.c_str());
    return 2;
  }
  return tumbrex::test::TestHandler(options).Run();
}
