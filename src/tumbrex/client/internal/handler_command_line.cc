// tumbrex/client/internal/handler_command_line.cc

#include "tumbrex/client/internal/handler_command_line.h"

#include "mini_sorrelite/base/utf_string_conversions.h"
#include "tumbrex/util/win/command_line.h"

namespace tumbrex {
namespace internal {

// The result is one raw argument without quoting: name url with value "a b" gives --url=a b.
// Quoting is left to AppendCommandLineArgument, which has to see the whole argument, prefix
// included.
std::wstring FormatHandlerArgument(std::wstring_view name, std::wstring_view value) {
  std::wstring argument = L"--";
  argument.append(name);
  argument.push_back(L'=');
  argument.append(value);
  return argument;
}

std::wstring BuildHandlerCommandLine(const base::FilePath& handler_path,
                                     const base::FilePath& database, const std::string& url,
                                     const std::map<std::string, std::string>& annotations,
                                     const std::vector<std::string>& arguments,
                                     const std::vector<base::FilePath>& attachments) {
  std::wstring command_line;
  // The program path comes first because argument zero names the program by convention.
  AppendCommandLineArgument(handler_path.value(), &command_line);
  for (const std::string& argument : arguments) {
    // These pass through without an added "--" prefix, so the caller must supply them complete.
    AppendCommandLineArgument(base::Utf8ToWide(argument), &command_line);
  }
  if (!database.empty()) {
    AppendCommandLineArgument(FormatHandlerArgument(L"database", database.value()), &command_line);
  }
  if (!url.empty()) {
    AppendCommandLineArgument(FormatHandlerArgument(L"url", base::Utf8ToWide(url)), &command_line);
  }
  // std::map orders its keys byte-wise.
  for (const auto& [key, value] : annotations) {
    // The pair is joined as UTF-8 and converted in one go: key ver with value 1.2 becomes
    // --annotation=ver=1.2. An empty value still yields an argument, which then ends in '='.
    AppendCommandLineArgument(FormatHandlerArgument(L"annotation", base::Utf8ToWide(key + "=" + value)),
                              &command_line);
  }
  for (const base::FilePath& attachment : attachments) {
    AppendCommandLineArgument(FormatHandlerArgument(L"attachment", attachment.value()),
                              &command_line);
  }
  return command_line;
}

}  // namespace internal
}  // namespace tumbrex
