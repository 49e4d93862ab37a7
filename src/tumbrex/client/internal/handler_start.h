// tumbrex/client/internal/handler_start.h
//
// The steps of starting the crash handler program (TumbrexClient::
// StartHandler): creating its pipe, then starting the program and pinging
// it.

#ifndef TUMBREX_CLIENT_INTERNAL_HANDLER_START_H_
#define TUMBREX_CLIENT_INTERNAL_HANDLER_START_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mini_sorrelite/base/file_path.h"
#include "tumbrex/util/win/scoped_handle.h"

namespace tumbrex {

// The inputs of one handler start. Destroying it closes the pipe instance
// if it is still open.
struct BackgroundHandlerStartThreadData {
  base::FilePath handler_path;
  base::FilePath database;
  std::string url;
  std::map<std::string, std::string> annotations;
  std::vector<std::string> arguments;
  std::vector<base::FilePath> attachments;
  std::wstring pipe_name;
  // The server end of the pipe's first instance.
  ScopedFileHANDLE pipe_instance;
};

// Creates the first instance of a new pipe "\\.\pipe\tumbrex_<pid>_<16
// capital letters>", trying up to 5 random names. Returns false, with an
// error line, when every attempt fails.
bool CreatePipe(std::wstring* pipe_name, ScopedFileHANDLE* pipe_instance);

// Starts the handler program with `data` (see TumbrexClient::StartHandler),
// closes this process's pipe instance once the program holds it, and pings
// the program. Sets g_handler_start_state to kRunning on success and to
// kFailed otherwise, also when an exception leaves it. Fatal inside the
// loader lock.
bool StartHandlerProcess(std::unique_ptr<BackgroundHandlerStartThreadData> data);

}  // namespace tumbrex

#endif  // TUMBREX_CLIENT_INTERNAL_HANDLER_START_H_
