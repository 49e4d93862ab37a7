// tumbrex/util/win/command_line.h
//
// Building a Windows command line argument by argument, quoted so that
// CommandLineToArgvW and the C runtime read each argument back unchanged.

#ifndef TUMBREX_UTIL_WIN_COMMAND_LINE_H_
#define TUMBREX_UTIL_WIN_COMMAND_LINE_H_

#include <string>

namespace tumbrex {

// Appends `argument` to `command_line`, after a space unless the command
// line is empty. An empty argument, or one holding a space, tab, line feed,
// vertical tab or double quote, is put in double quotes with its backslashes
// and quotes escaped; any other argument is appended as it is.
void AppendCommandLineArgument(const std::wstring& argument, std::wstring* command_line);

}  // namespace tumbrex

#endif  // TUMBREX_UTIL_WIN_COMMAND_LINE_H_
