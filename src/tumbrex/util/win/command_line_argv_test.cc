// Checks that quoted arguments come back unchanged through the C runtime of
// a child process (this program, started with --echo-arguments) and through
// CommandLineToArgvW.

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "mini_sorrelite/base/utf_string_conversions.h"
#include "tumbrex/util/win/command_line.h"

// Declared by hand so that main can get the wide arguments as the C runtime splits them; main's
// own argv is narrow.
extern "C" int __cdecl __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env,
                                      int expand_wildcards, int* startup_info);

namespace tumbrex {
namespace {

constexpr wchar_t kEchoFlag[] = L"--echo-arguments";

std::string ToHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  // The unsigned type matters: a byte from 0x80 up held in a signed char would shift to a negative
  // index into kDigits.
  for (unsigned char byte : bytes) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 15]);
  }
  return hex;
}

std::string FromHex(const std::string& hex) {
  std::string bytes;
  // Takes two digits per byte and ignores an odd last one. An empty string gives no bytes, so an
  // empty argument survives the trip as an empty line.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// The child: prints the arguments after the flag, as hex of their UTF-8, one
// a line.
int EchoArguments(int argc, wchar_t** argv) {
  // Starts at 2, past the program path and the flag. Hex keeps a line feed within an argument from
  // ending the line early: "x\ny" is printed as 780a79.
  for (int i = 2; i < argc; ++i) printf("%s\n", ToHex(base::WideToUtf8(argv[i])).c_str());
  return 0;
}

std::wstring SelfPath() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

// Starts the child with `command_line` and returns the arguments it saw.
std::vector<std::wstring> RunChild(std::wstring command_line) {
  // TRUE makes both pipe handles inheritable, which the child needs in order to write to the pipe.
  SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
  HANDLE read_end;
  HANDLE write_end;
  EXPECT_TRUE(CreatePipe(&read_end, &write_end, &inheritable, 0));
  // Takes the read end back out of inheritance, so the child receives only the end it writes to.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process = {};
  const std::wstring self = SelfPath();
  // CreateProcessW may write into the command line buffer, which is why the parameter is a copy.
  // The separate path fixes which program runs, however the first argument is quoted.
  const bool started = CreateProcessW(self.c_str(), &command_line[0], nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &process);
  // Must come before the read loop: while this process still holds a write end, ReadFile would go
  // on waiting after the child has exited.
  CloseHandle(write_end);
  EXPECT_TRUE(started) << GetLastError();
  std::string output;
  char buffer[4096];
  DWORD count;
  // Drains the pipe before waiting for the process; a child blocked on a full pipe would never
  // exit. The loop ends when the last write end is closed and ReadFile fails.
  while (ReadFile(read_end, buffer, sizeof(buffer), &count, nullptr) && count > 0) {
    output.append(buffer, count);
  }
  CloseHandle(read_end);
  if (started) {
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  std::vector<std::wstring> arguments;
  size_t start = 0;
  for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = output.substr(start, end - start);
    // The C runtime writes "\n" as "\r\n" in text mode, and the carriage return is no part of the
    // hex.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    arguments.push_back(base::Utf8ToWide(FromHex(line)));
  }
  return arguments;
}

// Sends one command line through two parsers. The list covers backslashes before a quote, before a
// blank and at the end, as well as blanks, empty text and characters outside ASCII.
TEST(CommandLineArgvTest, EveryQuotedArgumentIsReadBackUnchanged) {
  const std::vector<std::wstring> arguments = {
      L"",
      L"a",
      L"a b",
      L"a\"b",
      L"\"",
      L"\\",
      L"\\\\",
      L"a\\",
      L"a b\\",
      L"a b\\\\",
      L"\\\\\\\"",
      L"a\\\"b",
      L"\t",
      L"x\ny",
      L"\v",
      L" ",
      L"\"\"",
      L"a\\\\\\b c",
      L"C:\\Program Files\\x\\",
      L"C:\\no\\blanks\\",
      L"--annotation=k=v w",
      L"caf\u00e9 \u4e2d",
  };
  std::wstring command_line;
  AppendCommandLineArgument(SelfPath(), &command_line);
  AppendCommandLineArgument(kEchoFlag, &command_line);
  for (const std::wstring& argument : arguments) {
    AppendCommandLineArgument(argument, &command_line);
  }

  // Comparing whole vectors also catches an argument that was split in two, merged with its
  // neighbour or lost.
  EXPECT_EQ(RunChild(command_line), arguments);

  int count = 0;
  wchar_t** parsed = CommandLineToArgvW(command_line.c_str(), &count);
  ASSERT_NE(parsed, nullptr);
  // The 2 stands for the path and the flag. A wrong count has to stop the test here, since the
  // loop below indexes parsed by the expected size.
  ASSERT_EQ(count, static_cast<int>(arguments.size()) + 2);
  for (size_t i = 0; i < arguments.size(); ++i) {
    EXPECT_EQ(parsed[i + 2], arguments[i]) << i;
  }
  LocalFree(parsed);
}

}  // namespace
}  // namespace tumbrex

int main(int argc, char** argv) {
  int wide_argc = 0;
  wchar_t** wide_argv = nullptr;
  wchar_t** environment = nullptr;
  int startup_info = 0;
  // The first 0 turns wildcard expansion off, so arguments are not replaced by matching file
  // names.
  __wgetmainargs(&wide_argc, &wide_argv, &environment, 0, &startup_info);
  // Checked before GoogleTest starts, so the child prints nothing but its hex lines and does not
  // run the tests, which would start further children.
  if (wide_argc >= 2 && std::wstring(wide_argv[1]) == tumbrex::kEchoFlag) {
    return tumbrex::EchoArguments(wide_argc, wide_argv);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
