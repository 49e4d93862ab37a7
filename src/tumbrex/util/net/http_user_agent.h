// tumbrex/util/net/http_user_agent.h
//
// The User-Agent text of the crash client's HTTP requests.

#ifndef TUMBREX_UTIL_NET_HTTP_USER_AGENT_H_
#define TUMBREX_UTIL_NET_HTTP_USER_AGENT_H_

#include <string>

namespace tumbrex {

// "Tumbrex/0.8.0 WinHTTP", then, where the version resources can be read,
// "/" and winhttp.dll's file version, and " Windows_NT/" with kernel32.dll's
// file version followed by " (x64)" (" (x64; WoW64)" under WoW64).
std::string UserAgent();

}  // namespace tumbrex

#endif  // TUMBREX_UTIL_NET_HTTP_USER_AGENT_H_
