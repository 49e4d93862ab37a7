// tumbrex/util/net/http_user_agent_win.cc

#include "tumbrex/util/net/http_user_agent.h"

#include <windows.h>

#include "mini_sorrelite/base/logging.h"
#include "mini_sorrelite/base/string_printf.h"
#include "tumbrex/util/net/module_version.h"

namespace tumbrex {
namespace {

// "<prefix><a>.<b>.<c>.<d>" of the file version.
std::string FileVersionText(const char* prefix, const VS_FIXEDFILEINFO& info) {
  // Each 32-bit half packs two 16-bit parts, high word first. For example, 0x000A0000 and
  // 0x4A6101ED with the prefix "/" give "/10.0.19041.493".
  return base::FormatToString("%s%lu.%lu.%lu.%lu", prefix, info.dwFileVersionMS >> 16,
                              info.dwFileVersionMS & 0xFFFF, info.dwFileVersionLS >> 16,
                              info.dwFileVersionLS & 0xFFFF);
}

}  // namespace

std::string UserAgent() {
  std::string user_agent = base::FormatToString("%s/%s WinHTTP", "Tumbrex", "0.8.0");
  VS_FIXEDFILEINFO info;
  if (GetModuleVersionAndType(base::FilePath(L"winhttp.dll"), &info)) {
    user_agent += FileVersionText("/", info);
  }
  // `info` is reused from the winhttp.dll query, so the call has to succeed before dwFileOS is
  // read. Each flag is compared with its whole mask, and both must be present: a file marked for
  // only one of them adds no Windows_NT part.
  if (GetModuleVersionAndType(base::FilePath(L"kernel32.dll"), &info) &&
      (info.dwFileOS & VOS_NT) == VOS_NT && (info.dwFileOS & VOS__WINDOWS32) == VOS__WINDOWS32) {
    user_agent += FileVersionText(" Windows_NT/", info);
    user_agent += " (x64";
    BOOL wow64 = FALSE;
    // A failed query only leaves out the WoW64 mark; the parenthesis is still closed below.
    if (!IsWow64Process(GetCurrentProcess(), &wow64)) {
      PLOG(WARNING) << "IsWow64Process";
    } else if (wow64) {
      user_agent += "; WoW64";
    }
    user_agent += ")";
  }
  return user_agent;
}

}  // namespace tumbrex
