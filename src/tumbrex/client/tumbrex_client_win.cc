// tumbrex/client/tumbrex_client_win.cc

#include "tumbrex/client/tumbrex_client.h"

#include <csignal>
#include <cstdint>
#include <cwctype>
#include <memory>

#include "mini_sorrelite/base/logging.h"
#include "mini_sorrelite/base/string_printf.h"
#include "mini_sorrelite/base/utf_string_conversions.h"
#include "tumbrex/client/crash_time_state.h"
#include "tumbrex/client/handler_deadlines.h"
#include "tumbrex/client/internal/crash_filters.h"
#include "tumbrex/client/internal/handler_command_line.h"
#include "tumbrex/client/internal/handler_start.h"
#include "tumbrex/util/win/command_line.h"
#include "tumbrex/util/win/debug_critical_section.h"
#include "tumbrex/util/win/get_function.h"
#include "tumbrex/util/win/initial_client_data.h"
#include "tumbrex/util/win/loader_lock.h"
#include "tumbrex/util/win/named_pipe_instance.h"
#include "tumbrex/util/win/pipe_name.h"
#include "tumbrex/util/win/registration_client.h"

namespace tumbrex {
namespace {

// Going through uintptr_t gives addresses one 64-bit form, whatever the pointer width of the
// build.
uint64_t AddressOf(const void* object) { return reinterpret_cast<uintptr_t>(object); }

// Sets g_handler_start_state by the start's outcome when it goes out of
// scope, also when an exception leaves the start.
class StartStateSetter {
 public:
  StartStateSetter() = default;
  StartStateSetter(const StartStateSetter&) = delete;
  StartStateSetter& operator=(const StartStateSetter&) = delete;
  // Failure is the default, so each early return of StartHandlerProcess records kFailed without
  // code of its own.
  ~StartStateSetter() { g_handler_start_state = succeeded_ ? kRunning : kFailed; }
  void set_succeeded() { succeeded_ = true; }

 private:
  bool succeeded_ = false;
};

// The process-thread attribute functions, which not every Windows exports.
struct AttributeListFunctions {
  decltype(&::InitializeProcThreadAttributeList) initialize;
  decltype(&::UpdateProcThreadAttribute) update;
  decltype(&::DeleteProcThreadAttributeList) remove;
};

// The lookup runs once, on the first call, and the result is shared. Users test the pointers for
// null before calling through them.
const AttributeListFunctions& GetAttributeListFunctions() {
  static const AttributeListFunctions functions = {
      reinterpret_cast<decltype(&::InitializeProcThreadAttributeList)>(
          GetFunction(L"kernel32.dll", "::InitializeProcThreadAttributeList")),
      reinterpret_cast<decltype(&::UpdateProcThreadAttribute)>(
          GetFunction(L"kernel32.dll", "::UpdateProcThreadAttribute")),
      reinterpret_cast<decltype(&::DeleteProcThreadAttributeList)>(
          GetFunction(L"kernel32.dll", "::DeleteProcThreadAttributeList")),
  };
  return functions;
}

// Owns an initialized attribute list and its buffer.
class ScopedAttributeList {
 public:
  ScopedAttributeList() = default;
  ScopedAttributeList(const ScopedAttributeList&) = delete;
  ScopedAttributeList& operator=(const ScopedAttributeList&) = delete;
  // The list may be deleted only if its initialization succeeded; a buffer that was merely
  // allocated is just freed. The body runs before buffer_ is destroyed, so the list is still in
  // memory here.
  ~ScopedAttributeList() {
    if (initialized_ && GetAttributeListFunctions().remove != nullptr) {
      GetAttributeListFunctions().remove(get());
    }
  }

  void Allocate(size_t size) { buffer_ = std::make_unique<char[]>(size); }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.get());
  }
  void set_initialized() { initialized_ = true; }

 private:
  std::unique_ptr<char[]> buffer_;
  bool initialized_ = false;
};

// Accepts disk files and pipes and turns down consoles, which report FILE_TYPE_CHAR. The remote
// bit is masked off first: 0x8003 becomes 3, which is FILE_TYPE_PIPE.
bool IsInheritableStandardHandle(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(handle) & ~FILE_TYPE_REMOTE;
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

bool EndsWithRundll32(const std::wstring& path) {
  constexpr std::wstring_view kRundll32 = L"rundll32.exe";
  if (path.size() < kRundll32.size()) return false;
  const size_t start = path.size() - kRundll32.size();
  for (size_t i = 0; i < kRundll32.size(); ++i) {
    if (std::towlower(path[start + i]) != kRundll32[i]) return false;
  }
  return true;
}

// Creates one inheritable, auto-reset, non-signalled event.
HANDLE CreateInheritableEvent() {
  // The TRUE makes the handle inheritable. An inherited handle has the same value in the child,
  // which is why the command line can pass it as a number.
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, TRUE};
  return CreateEventW(&attributes, FALSE, FALSE, nullptr);
}

// Looks only at the two events that a requested dump uses. It stays true after a failed launch,
// because StartHandler sets the events before launching, so DumpWithoutCrash has to check the
// start state as well.
bool HandlerEventsAreSet() {
  return g_wer_context.dump_request_event != INVALID_HANDLE_VALUE &&
         g_wer_context.dump_done_event != INVALID_HANDLE_VALUE;
}

// Has to run before the handler program is given the address of g_debug_critical_section, by
// command line or by registration message. It also creates the lock that DumpWithoutCrash uses
// without a null check.
void PrepareRegistrationState() {
  InitializeDebugInfoCriticalSection(&g_debug_critical_section);
  g_dump_without_crash_lock = new base::Lock();
}

}  // namespace

// Tries up to five names, each with a new random suffix, and stops at the first pipe that can be
// created. After five failures pipe_name still holds the last name tried, so callers must go by
// the return value.
bool CreatePipe(std::wstring* pipe_name, ScopedFileHANDLE* pipe_instance) {
  const std::string prefix =
      base::FormatToString(kPipeNamePrefixFormat, static_cast<unsigned long>(GetCurrentProcessId()));
  for (int attempt = 0; attempt < 5; ++attempt) {
    *pipe_name = base::Utf8ToWide(prefix + RandomString());
    pipe_instance->reset(CreateNamedPipeInstance(*pipe_name, /*first_instance=*/true));
    if (pipe_instance->is_valid()) return true;
  }
  PLOG(ERROR) << "CreateNamedPipe";
  return false;
}

// Launches the handler program and waits until it answers a ping. The caller must already have
// created the pipe, the three events and the debug critical section, because their handles and
// addresses go onto the command line.
bool StartHandlerProcess(std::unique_ptr<BackgroundHandlerStartThreadData> data) {
  StartStateSetter state;
  // Launching a process and waiting for its answer while holding the loader lock could deadlock.
  CHECK(!IsThreadInLoaderLock());

  std::wstring command_line =
      internal::BuildHandlerCommandLine(data->handler_path, data->database, data->url,
                                        data->annotations, data->arguments, data->attachments);

  // GetCurrentProcess() would not do here: it returns a pseudo handle, which in the child would
  // mean the child itself. The TRUE makes this real handle inheritable.
  ScopedKernelHANDLE process(OpenProcess(PROCESS_ALL_ACCESS, TRUE, GetCurrentProcessId()));
  if (!process.is_valid()) {
    PLOG(ERROR) << "OpenProcess";
    return false;
  }
  // The handles are meant to be used by the child under the same values. The three addresses are
  // valid only in this process, so the handler program has to read them through the process
  // handle.
  const InitialClientData initial_client_data(
      g_crash_request_event, g_wer_context.dump_request_event, g_wer_context.dump_done_event,
      data->pipe_instance.get(), process.get(), AddressOf(&g_crash_exception_info),
      AddressOf(&g_non_crash_exception_info), AddressOf(&g_debug_critical_section));
  AppendCommandLineArgument(internal::FormatHandlerArgument(
                                L"initial-client-data",
                                base::Utf8ToWide(initial_client_data.ToString())),
                            &command_line);

  STARTUPINFOEXW startup_info = {};
  // The plain size is right as long as no attribute list is attached; it is raised below together
  // with the matching creation flag.
  startup_info.StartupInfo.cb = sizeof(startup_info.StartupInfo);
  startup_info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup_info.StartupInfo.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup_info.StartupInfo.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup_info.StartupInfo.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  DWORD creation_flags = 0;

  ScopedAttributeList attribute_list;
  // The attribute list keeps a pointer to these elements instead of copying them. The vector
  // therefore lives outside the block below and must not change between the update call and
  // CreateProcessW.
  std::vector<HANDLE> inherited;
  const AttributeListFunctions& functions = GetAttributeListFunctions();
  // Without these functions the launch still goes ahead, but the child then inherits every
  // inheritable handle of this process instead of a chosen few.
  if (functions.initialize != nullptr && functions.update != nullptr) {
    SIZE_T size = 0;
    // This call only asks for the buffer size for one attribute. It is expected to fail with
    // ERROR_INSUFFICIENT_BUFFER and to store the size, so success is treated as an error.
    if (functions.initialize(nullptr, 1, 0, &size)) {
      LOG(ERROR) << "InitializeProcThreadAttributeList (size) succeeded, expected failure";
      return false;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      PLOG(ERROR) << "InitializeProcThreadAttributeList (size)";
      return false;
    }
    attribute_list.Allocate(size);
    if (!functions.initialize(attribute_list.get(), 1, 0, &size)) {
      PLOG(ERROR) << "InitializeProcThreadAttributeList";
      return false;
    }
    attribute_list.set_initialized();

    inherited = {g_crash_request_event, g_wer_context.dump_request_event,
                 g_wer_context.dump_done_event, data->pipe_instance.get(), process.get()};
    // The standard handles are often equal, and CreateProcessW can reject a list that names a
    // handle twice. With a console as input and one pipe for both output and error, the list grows
    // from five handles to six.
    for (HANDLE standard : {startup_info.StartupInfo.hStdInput, startup_info.StartupInfo.hStdOutput,
                            startup_info.StartupInfo.hStdError}) {
      if (!IsInheritableStandardHandle(standard)) continue;
      bool listed = false;
      for (HANDLE handle : inherited) listed = listed || handle == standard;
      if (!listed) inherited.push_back(standard);
    }
    if (!functions.update(attribute_list.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                          inherited.data(), inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
      PLOG(ERROR) << "UpdateProcThreadAttribute";
      return false;
    }
    // The larger size and EXTENDED_STARTUPINFO_PRESENT belong together: they tell CreateProcessW
    // that an attribute list follows the plain structure.
    startup_info.StartupInfo.cb = sizeof(startup_info);
    startup_info.lpAttributeList = attribute_list.get();
    creation_flags = EXTENDED_STARTUPINFO_PRESENT;
  }

  const std::wstring& handler_path = data->handler_path.value();
  PROCESS_INFORMATION process_info = {};
  // For rundll32 the application name is null, so Windows finds the program from the first word of
  // the command line. CreateProcessW may write into the command line, hence the mutable data().
  // Handle inheritance must be on for the handle list to work.
  if (!CreateProcessW(EndsWithRundll32(handler_path) ? nullptr : handler_path.c_str(),
                      command_line.data(), nullptr, nullptr, TRUE, creation_flags, nullptr,
                      nullptr, &startup_info.StartupInfo, &process_info)) {
    PLOG(ERROR) << "CreateProcess";
    return false;
  }
  // Closing these handles does not end the new process, so a failure here is only worth a warning.
  if (!CloseHandle(process_info.hThread)) PLOG(WARNING) << "CloseHandle thread";
  if (!CloseHandle(process_info.hProcess)) PLOG(WARNING) << "CloseHandle process";
  // From now on only the handler program holds the pipe's server end.
  data->pipe_instance.reset();

  // A created process may still exit early or never serve the pipe, so only an answer counts as
  // success. With the local server end closed, the ping cannot connect to an instance that nobody
  // serves.
  ClientToServerMessage ping = {};
  ping.type = ClientToServerMessage::kPingRequest;
  ServerToClientMessage reply;
  if (!SendToCrashHandlerServer(data->pipe_name, ping, &reply,
                                GetHandlerDeadlines().pipe_exchange_ms)) {
    return false;
  }
  state.set_succeeded();
  return true;
}

// The pipe comes first so that its failure leaves the events, the filters and the start state
// untouched. The filters go in before the launch, so a crash while the handler program is starting
// is caught too.
bool TumbrexClient::StartHandler(const base::FilePath& handler_path,
                                 const base::FilePath& database, const std::string& url,
                                 const std::map<std::string, std::string>& annotations,
                                 const std::vector<std::string>& arguments,
                                 const std::vector<base::FilePath>& attachments) {
  auto data = std::make_unique<BackgroundHandlerStartThreadData>();
  if (!CreatePipe(&data->pipe_name, &data->pipe_instance)) return false;
  pipe_name_ = data->pipe_name;

  // Earlier handles stay open: a handler program started before may still
  // use them.
  g_crash_request_event = CreateInheritableEvent();
  g_wer_context.dump_request_event = CreateInheritableEvent();
  g_wer_context.dump_done_event = CreateInheritableEvent();

  PrepareRegistrationState();
  InstallCrashFilters();

  data->handler_path = handler_path;
  data->database = database;
  data->url = url;
  data->annotations = annotations;
  data->arguments = arguments;
  data->attachments = attachments;
  // From here on StartHandlerProcess owns the data and sets the start state. If it fails, the new
  // events and the pipe name remain in place.
  return StartHandlerProcess(std::move(data));
}

bool TumbrexClient::AttachToHandlerPipe(const std::wstring& pipe_name) {
  if (!IsLocalPipeName(pipe_name)) {
    LOG(ERROR) << "AttachToHandlerPipe: not a local pipe name: " << base::WideToUtf8(pipe_name);
    return false;
  }
  // Stored before the exchange, so GetHandlerPipeName also returns the name after a failed
  // registration.
  pipe_name_ = pipe_name;

  ClientToServerMessage message = {};
  message.type = ClientToServerMessage::kRegistrationRequest;
  message.version = ClientToServerMessage::kRegistrationVersion;
  message.client_pid = GetCurrentProcessId();
  // These addresses belong to static storage, so they stay valid for the handler program as long
  // as this process runs.
  message.crash_exception_info_address = AddressOf(&g_crash_exception_info);
  message.non_crash_exception_info_address = AddressOf(&g_non_crash_exception_info);
  message.debug_critical_section_address = AddressOf(&g_debug_critical_section);

  // The message above carries the address of g_debug_critical_section, so it must be initialized
  // before the message is sent.
  PrepareRegistrationState();

  ServerToClientMessage reply;
  if (!SendToCrashHandlerServer(pipe_name, message, &reply,
                                GetHandlerDeadlines().pipe_exchange_ms)) {
    return false;
  }
  // The events come first, so that a crash that the filters see already
  // finds the handler program's events.
  g_crash_request_event = IntToHandle(reply.crash_request_event);
  g_wer_context.dump_request_event = IntToHandle(reply.dump_request_event);
  g_wer_context.dump_done_event = IntToHandle(reply.dump_done_event);
  // The reply itself shows that a handler program is serving the pipe, so no separate ping is
  // needed.
  g_handler_start_state = kRunning;
  InstallCrashFilters();
  return true;
}

// The 1 puts the vectored handler at the front of the chain, where it sees heap corruption that
// may never reach the unhandled-exception filter. abort() raises a signal, not an exception, and
// so needs a handler of its own.
void TumbrexClient::InstallCrashFilters() {
  SetUnhandledExceptionFilter(&UnhandledExceptionHandler);
  vectored_handler_.reset(AddVectoredExceptionHandler(1, &HeapCorruptionVectoredHandler));
  signal(SIGABRT, &AbortSignalHandler);
}

// Publishes the thread id and exception pointers in g_non_crash_exception_info, signals the
// request event and blocks until the done event or the deadline. The process goes on running
// afterwards, whatever the outcome.
void TumbrexClient::DumpWithoutCrash(const CONTEXT& context) {
  if (!HandlerEventsAreSet()) {
    LOG(ERROR) << "not connected";
    return;
  }
  // A start on another thread may not have finished, so the state is read only after this wait.
  WaitForHandlerStart();
  if (g_handler_start_state.load() == kFailed) {
    LOG(ERROR) << "crash server failed to launch, no dump captured";
    return;
  }
  // The info block, the in-progress flag and the two events exist once per process. Without the
  // lock a second caller could overwrite the pointers of a dump still being taken.
  g_dump_without_crash_lock->Acquire();

  EXCEPTION_RECORD record = {};
  record.ExceptionCode = kSimulatedCrashExceptionCode;
  record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
  // Both the record and these pointers live on this stack frame, which stays in place while the
  // function waits. The cast only fits the structure's non-const field; nothing here writes to the
  // context.
  EXCEPTION_POINTERS pointers = {&record, const_cast<CONTEXT*>(&context)};
  g_non_crash_exception_info.thread_id = GetCurrentThreadId();
  g_non_crash_exception_info.exception_pointers = AddressOf(&pointers);
  g_wer_context.dump_in_progress = 1;

  // A late answer to an earlier request that timed out must not end this
  // wait.
  ResetEvent(g_wer_context.dump_done_event);
  // Signalled last, once the info block is filled in, because the handler program may start
  // reading at once.
  if (!SetEvent(g_wer_context.dump_request_event)) PLOG(ERROR) << "SetEvent";
  const DWORD result = WaitForSingleObject(g_wer_context.dump_done_event,
                                           GetHandlerDeadlines().dump_without_crash_ms);
  // Neither error returns early, since the flag and the lock below must be released in either
  // case.
  if (result == WAIT_TIMEOUT) {
    LOG(ERROR) << "WaitForSingleObject: crash server did not answer, no dump captured";
  } else if (result != WAIT_OBJECT_0) {
    PLOG(ERROR) << "WaitForSingleObject";
  }

  g_wer_context.dump_in_progress = 0;
  g_dump_without_crash_lock->Release();
}

bool TumbrexClient::RegisterWerModule(const std::wstring& dll_path) {
  if (!HandlerEventsAreSet()) {
    LOG(ERROR) << "not connected";
    return false;
  }
  // The block holds its own exception and context records, and the pointers built below aim at
  // them. The ExceptionRecord pointer, for example, is the block's address plus the offset of
  // exception_record.
  char* block = reinterpret_cast<char*>(&g_wer_context);
  // This is the block that DumpWithoutCrash fills, not the one for crashes seen by the filters.
  g_wer_context.exception_info_address = AddressOf(&g_non_crash_exception_info);
  EXCEPTION_POINTERS pointers = {
      reinterpret_cast<EXCEPTION_RECORD*>(block + offsetof(WerContextBlock, exception_record)),
      reinterpret_cast<CONTEXT*>(block + offsetof(WerContextBlock, context_record))};
  memcpy(block + offsetof(WerContextBlock, exception_pointers), &pointers, sizeof(pointers));

  // MinGW imports it from wer.dll, which not every system has; kernel32
  // exports it.
  using RegisterFunction = HRESULT(WINAPI*)(PCWSTR, PVOID);
  // The lookup happens once per process, and a null result is kept as well, so later calls fail
  // the same way without searching again.
  static const auto register_module = reinterpret_cast<RegisterFunction>(
      GetFunction(L"kernel32.dll", "::WerRegisterRuntimeExceptionModule"));
  if (register_module == nullptr) {
    LOG(ERROR) << "WerRegisterRuntimeExceptionModule: not found";
    return false;
  }
  // Windows keeps the address of the context, not a copy, so it must outlive this call; a global
  // block does.
  return register_module(dll_path.c_str(), &g_wer_context) == S_OK;
}

}  // namespace tumbrex
