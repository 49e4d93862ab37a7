// tumbrex/util/win/pipe_name.h
//
// Names of the crash handler program's pipe. A client that starts the
// handler names the pipe "\\.\pipe\tumbrex_<pid>_<16 capital letters>"; a
// client that attaches accepts only local pipe names.

#ifndef TUMBREX_UTIL_WIN_PIPE_NAME_H_
#define TUMBREX_UTIL_WIN_PIPE_NAME_H_

#include <string>
#include <string_view>

namespace tumbrex {

// The start of every local pipe name.
inline constexpr std::wstring_view kLocalPipePrefix = L"\\\\.\\pipe\\";

// The name prefix of a pipe that this process creates, as a format for one
// unsigned long: the process id in decimal.
inline constexpr char kPipeNamePrefixFormat[] = "\\\\.\\pipe\\tumbrex_%lu_";

// Returns 16 characters, each drawn independently from "A" to "Z" with the
// system's random generator.
std::string RandomString();

// Returns true when `name` is a pipe on this machine: it starts with
// "\\.\pipe\" (the word "pipe" in any letter case), has more after it, and
// holds no "/" and no "..".
bool IsLocalPipeName(std::wstring_view name);

}  // namespace tumbrex

#endif  // TUMBREX_UTIL_WIN_PIPE_NAME_H_
