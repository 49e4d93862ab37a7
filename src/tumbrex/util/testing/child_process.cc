// tumbrex/util/testing/child_process.cc

#include "tumbrex/util/testing/child_process.h"

#include "tumbrex/util/file/file_io.h"
#include "tumbrex/util/win/command_line.h"

namespace tumbrex {
namespace test {

ChildProcess::ChildProcess(const std::vector<std::wstring>& arguments) {
  SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
  HANDLE parent_stdout, child_stdout, child_stdin, parent_stdin;
  CreatePipe(&parent_stdout, &child_stdout, &inheritable, 0);
  CreatePipe(&child_stdin, &parent_stdin, &inheritable, 0);
  // Both pipes were created with inheritable ends, and the parent's ends must not reach the child.
  // A child holding a copy of `parent_stdin` would keep its own input open, and closing `input_`
  // would never end its wait.
  SetHandleInformation(parent_stdout, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(parent_stdin, HANDLE_FLAG_INHERIT, 0);
  output_.reset(parent_stdout);
  input_.reset(parent_stdin);

  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command_line;
  AppendCommandLineArgument(self, &command_line);
  for (const std::wstring& argument : arguments) AppendCommandLineArgument(argument, &command_line);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_stdin;
  startup.hStdOutput = child_stdout;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write to the command line, so it gets the string's own mutable buffer.
  // Handle inheritance is on so that the child receives its pipe ends.
  started_ = CreateProcessW(self, &command_line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                            &startup, &process);
  // The parent drops its copies of the child's ends. With `child_stdout` still open here,
  // WaitUntilReady() would block forever on a child that ended without writing.
  CloseHandle(child_stdin);
  CloseHandle(child_stdout);
  if (started_) {
    process_.reset(process.hProcess);
    CloseHandle(process.hThread);
  }
}

bool ChildProcess::WaitUntilReady() {
  // The sixth byte stays zero and terminates the five that are read.
  char reply[6] = {};
  return started_ && ReadFileExactly(output_.get(), reply, 5) && std::string(reply) == "ready";
}

DWORD ChildProcess::Finish() {
  // Must come before the wait: a child in SignalReadyAndWait() goes on only when its input closes,
  // so waiting first would deadlock.
  input_.reset();
  if (!started_) return 1;
  WaitForSingleObject(process_.get(), INFINITE);
  DWORD exit_code = 1;
  GetExitCodeProcess(process_.get(), &exit_code);
  return exit_code;
}

bool SignalReadyAndWait() {
  if (!LoggingWriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "ready", 5)) return false;
  char byte;
  // Bytes that arrive are discarded; a result of zero or less ends the wait.
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1) > 0) {
  }
  return true;
}

}  // namespace test
}  // namespace tumbrex
