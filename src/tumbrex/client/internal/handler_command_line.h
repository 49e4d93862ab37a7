// tumbrex/client/internal/handler_command_line.h
//
// The command line of the crash handler program, without its final
// "--initial-client-data=" argument.

#ifndef TUMBREX_CLIENT_INTERNAL_HANDLER_COMMAND_LINE_H_
#define TUMBREX_CLIENT_INTERNAL_HANDLER_COMMAND_LINE_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "mini_sorrelite/base/file_path.h"

namespace tumbrex {
namespace internal {

// Returns "--" + name + "=" + value.
std::wstring FormatHandlerArgument(std::wstring_view name, std::wstring_view value);

// The handler path, then each of `arguments`, "--database=" (when not
// empty), "--url=" (when not empty), one "--annotation=key=value" per
// annotation in ascending byte order of the keys, and one "--attachment="
// per attachment, each quoted as CommandLineToArgvW reads it back.
std::wstring BuildHandlerCommandLine(const base::FilePath& handler_path,
                                     const base::FilePath& database, const std::string& url,
                                     const std::map<std::string, std::string>& annotations,
                                     const std::vector<std::string>& arguments,
                                     const std::vector<base::FilePath>& attachments);

}  // namespace internal
}  // namespace tumbrex

#endif  // TUMBREX_CLIENT_INTERNAL_HANDLER_COMMAND_LINE_H_
