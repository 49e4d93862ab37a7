// tumbrex/client/tumbrex_client.h
//
// `tumbrex::TumbrexClient` connects this process to the out-of-process crash
// handler program, which writes and uploads crash reports. It either starts
// the handler program itself, handing it a fresh named pipe, three
// inheritable events and the addresses of the crash-time blocks
// (crash_time_state.h) on its command line, or attaches to a handler program
// that another process started, by registering over that program's pipe.
// Both ways end with the crash filters installed: the unhandled-exception
// filter, a first vectored handler for heap corruption and a SIGABRT
// handler. From then on a crash signals the handler program, which dumps the
// process and ends it with the exception code.
//
//   tumbrex::TumbrexClient client;
//   if (!client.StartHandler(handler_path, database_dir, url, annotations,
//                            {"--no-rate-limit"}, attachments)) {
//     LOG(ERROR) << "Failed to start crash handler process.";
//   }
//   ...
//   CONTEXT context;
//   tumbrex::CaptureCpuContext(&context);
//   tumbrex::TumbrexClient::DumpWithoutCrash(context);
//
// Starts and attaches run on the calling thread; overlapping ones are not
// coordinated. None may run inside the loader lock (from a DLL entry point).

#ifndef TUMBREX_CLIENT_TUMBREX_CLIENT_H_
#define TUMBREX_CLIENT_TUMBREX_CLIENT_H_

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "mini_sorrelite/base/file_path.h"
#include "tumbrex/util/win/scoped_vectored_exception_registration.h"

namespace tumbrex {

class TumbrexClient {
 public:
  TumbrexClient() = default;
  TumbrexClient(const TumbrexClient&) = delete;
  TumbrexClient& operator=(const TumbrexClient&) = delete;
  // Removes the vectored handler that this client installed. Neither stops
  // the handler program nor removes the unhandled-exception filter or the
  // abort handler.
  ~TumbrexClient() = default;

  // Starts the handler program at `handler_path` with the command line
  //   <handler_path> <arguments...> [--database=<database>] [--url=<url>]
  //   --annotation=<key>=<value>... --attachment=<path>...
  //   --initial-client-data=<InitialClientData text>
  // (annotations in ascending byte order of their keys; no --database or
  // --url when empty), installs the crash filters and returns true once the
  // handler program answered a ping on the new pipe
  // "\\.\pipe\tumbrex_<pid>_<16 capital letters>". The program inherits only
  // the three events, the pipe's first instance, a handle to this process and
  // those standard handles that are files or pipes. Every failure writes an
  // error line and returns false; when it happens after the filters are
  // installed, the start state becomes failed and a later crash ends the
  // process with kTerminateWithoutDumpCode. A pipe that cannot be created
  // fails the start before anything else changes.
  bool StartHandler(const base::FilePath& handler_path, const base::FilePath& database,
                    const std::string& url, const std::map<std::string, std::string>& annotations,
                    const std::vector<std::string>& arguments,
                    const std::vector<base::FilePath>& attachments);

  // Registers this process with the handler program serving `pipe_name`,
  // which must be a local pipe name ("\\.\pipe\...", no "/" and no ".."),
  // then installs the crash filters and takes the reply's three events.
  // Returns false, with an error line, when the name is not local or the
  // registration fails; then filters, events and start state stay as they
  // were.
  bool AttachToHandlerPipe(const std::wstring& pipe_name);

  // The pipe of the last start or attach; empty before.
  std::wstring GetHandlerPipeName() const { return pipe_name_; }

  // Asks the handler program for a dump of the running process with
  // `context` (normally from CaptureCpuContext) as the requesting thread's
  // state and kSimulatedCrashExceptionCode as the exception code, and waits
  // for it. Logs "not connected" before any start or attach, and "crash
  // server failed to launch, no dump captured" after a failed start. A
  // handler program that does not answer in time costs an error line. Dumps
  // are serialized.
  static void DumpWithoutCrash(const CONTEXT& context);

  // Registers `dll_path` as the WER runtime-exception module with
  // g_wer_context as its context, so that crashes that never reach the
  // in-process filters still reach the handler program (see wer_callback.h).
  // Returns false with "not connected" before any start or attach, and false
  // when the registration does not return S_OK.
  static bool RegisterWerModule(const std::wstring& dll_path);

 private:
  void InstallCrashFilters();

  std::wstring pipe_name_;
  ScopedVectoredExceptionRegistration vectored_handler_;
};

}  // namespace tumbrex

#endif  // TUMBREX_CLIENT_TUMBREX_CLIENT_H_
