// tumbrex/util/net/http_transport_win.cc
//
// HTTPTransportWin: the transport over WinHTTP in synchronous mode.

#include <windows.h>
#include <winhttp.h>

#include <climits>
#include <cmath>
#include <string_view>
#include <vector>

#include "absl/strings/escaping.h"
#include "mini_sorrelite/base/logging.h"
#include "mini_sorrelite/base/string_number_conversions.h"
#include "mini_sorrelite/base/string_printf.h"
#include "mini_sorrelite/base/utf_string_conversions.h"
#include "tumbrex/util/net/http_transport.h"
#include "tumbrex/util/net/http_user_agent.h"
#include "tumbrex/util/net/internal/chunked_encoding.h"
#include "tumbrex/util/win/internal/scoped_owner.h"

namespace tumbrex {
namespace {

// The most asked of the body source in one call. In a chunked body it also bounds the payload of
// one chunk, as each read becomes its own chunk.
constexpr size_t kBodyReadSize = 0x8000;
constexpr size_t kResponseReadSize = 4096;

// "<what>: <WinHTTP's text for the last error> (0x<error>)".
std::string WinHttpMessage(const char* what) {
  // Taken before anything else, because later system calls may overwrite the thread's last error.
  // For the same reason callers must call this function directly after the call that failed.
  const DWORD error = GetLastError();
  char message[256];
  // WinHTTP's own error texts are stored in winhttp.dll, hence the module handle beside the system
  // table. IGNORE_INSERTS is needed as no insert arguments are given; MAX_WIDTH_MASK turns line
  // breaks into spaces, which leaves the trailing one removed below.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS |
          FORMAT_MESSAGE_MAX_WIDTH_MASK,
      GetModuleHandleW(L"winhttp.dll"), error, 0, message, ARRAYSIZE(message), nullptr);
  if (length == 0) {
    // GetLastError here gives the reason FormatMessageA failed, while `error` still holds the
    // original code.
    return base::FormatToString("%s: error 0x%lx while retrieving error 0x%lx", what,
                                GetLastError(), error);
  }
  std::string text(message, length);
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return base::FormatToString("%s: %s (0x%lx)", what, text.c_str(), error);
}

struct ScopedHINTERNETTraits {
  using ValueType = HINTERNET;
  static HINTERNET InvalidValue() { return nullptr; }
  static void Free(HINTERNET handle) {
    if (!WinHttpCloseHandle(handle)) LOG(ERROR) << WinHttpMessage("WinHttpCloseHandle");
  }
};
using ScopedHINTERNET = internal::ScopedOwner<ScopedHINTERNETTraits>;

// Milliseconds for WinHttpSetTimeouts: 0 (no time-out) for NaN and values of
// 0 or less, INT_MAX for values beyond it.
int TimeoutMilliseconds(double seconds) {
  // Written as a negated comparison so that NaN, for which every comparison is false, also ends up
  // here.
  if (!(seconds > 0)) return 0;
  const double milliseconds = seconds * 1000;
  // Checked before the cast, since converting a double outside the range of int is undefined. The
  // default of 15.0 passes through as 15000.
  if (milliseconds >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(milliseconds);
}

bool HoldsLineBreakOrNul(std::string_view text) {
  // The explicit length 3 keeps the NUL in the search set; without it the set would end after
  // "\n".
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// `line` must hold one full header with its closing CR LF.
bool AddHeader(HINTERNET request, const std::string& line) {
  const std::wstring wide = base::Utf8ToWide(line);
  if (!WinHttpAddRequestHeaders(request, wide.c_str(), static_cast<DWORD>(wide.size()),
                                WINHTTP_ADDREQ_FLAG_ADD)) {
    LOG(ERROR) << WinHttpMessage("WinHttpAddRequestHeaders");
    return false;
  }
  return true;
}

bool WriteData(HINTERNET request, const void* data, size_t size) {
  DWORD written = 0;
  if (!WinHttpWriteData(request, data, static_cast<DWORD>(size), &written)) {
    LOG(ERROR) << WinHttpMessage("WinHttpWriteData");
    return false;
  }
  return true;
}

class HTTPTransportWin : public HTTPTransport {
 public:
  bool ExecuteSynchronously(std::string* response_body) override;
};

bool HTTPTransportWin::ExecuteSynchronously(std::string* response_body) {
  // All headers are checked before a session exists, so a refusal sends nothing. A line break
  // inside a name or value would end that header and let the rest pass as another one.
  for (const auto& [name, value] : headers()) {
    if (HoldsLineBreakOrNul(name) || HoldsLineBreakOrNul(value)) {
      LOG(ERROR) << "Refusing header \"" << absl::CEscape(name)
                 << "\": its name or value holds CR, LF or NUL";
      return false;
    }
  }

  // Session, connection and request are declared in this order so that they are closed in reverse,
  // each handle before the one it was made from.
  ScopedHINTERNET session(WinHttpOpen(base::Utf8ToWide(UserAgent()).c_str(),
                                      WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                      WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session.is_valid()) {
    LOG(ERROR) << WinHttpMessage("WinHttpOpen");
    return false;
  }

  const int timeout_ms = TimeoutMilliseconds(timeout());
  if (!WinHttpSetTimeouts(session.get(), timeout_ms, timeout_ms, timeout_ms, timeout_ms)) {
    LOG(ERROR) << WinHttpMessage("WinHttpSetTimeouts");
    return false;
  }

  // Must outlive `components`, whose pointers lead into this string.
  const std::wstring url = base::Utf8ToWide(this->url());
  URL_COMPONENTS components = {};
  components.dwStructSize = sizeof(components);
  // A nonzero length with a null pointer asks WinHttpCrackUrl for a pointer into the URL and the
  // real length, instead of a copy.
  components.dwHostNameLength = 1;
  components.dwUrlPathLength = 1;
  components.dwExtraInfoLength = 1;
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &components)) {
    LOG(ERROR) << WinHttpMessage("WinHttpCrackUrl");
    return false;
  }
  const bool secure = components.nScheme == INTERNET_SCHEME_HTTPS;
  if (!secure && !(components.nScheme == INTERNET_SCHEME_HTTP && plain_http_allowed())) {
    LOG(ERROR) << "Refusing to send to a URL that is not HTTPS";
    return false;
  }
  // The parts are not NUL-terminated, so each is taken with its length.
  const std::wstring host(components.lpszHostName, components.dwHostNameLength);
  std::wstring path(components.lpszUrlPath, components.dwUrlPathLength);
  const std::wstring_view extra(components.lpszExtraInfo, components.dwExtraInfoLength);
  // The extra part holds query and fragment. "/cr/report?product=Tarnwick#section" splits into
  // "/cr/report" and "?product=Tarnwick#section", and the path becomes
  // "/cr/report?product=Tarnwick". With no '#', find gives npos and the whole part is kept.
  path.append(extra.substr(0, extra.find(L'#')));

  ScopedHINTERNET connection(WinHttpConnect(session.get(), host.c_str(), components.nPort, 0));
  if (!connection.is_valid()) {
    LOG(ERROR) << WinHttpMessage("WinHttpConnect");
    return false;
  }

  ScopedHINTERNET request(WinHttpOpenRequest(
      connection.get(), base::Utf8ToWide(method()).c_str(), path.c_str(), nullptr,
      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
  if (!request.is_valid()) {
    LOG(ERROR) << WinHttpMessage("WinHttpOpenRequest");
    return false;
  }

  // The wait for the response's head has a time-out of its own, which
  // WinHttpSetTimeouts leaves alone (Wine waits forever by default).
  DWORD response_timeout = static_cast<DWORD>(timeout_ms);
  if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response_timeout,
                        sizeof(response_timeout))) {
    LOG(ERROR) << WinHttpMessage("WinHttpSetOption");
    return false;
  }

  bool chunked = true;
  size_t content_length = 0;
  for (const auto& [name, value] : headers()) {
    if (name == "Content-Length") {
      // "12" gives a fixed length of 12, while "twelve" or an empty value fails to parse and
      // leaves the body chunked. The header is skipped either way, so WinHTTP alone announces the
      // length.
      chunked = !base::ParseSize(value, &content_length);
      continue;
    }
    if (!AddHeader(request.get(), name + ": " + value + "\r\n")) return false;
  }
  // The header only announces the format; the chunks themselves are framed in the loop below.
  if (chunked && !AddHeader(request.get(), "Transfer-Encoding: chunked\r\n")) return false;

  const DWORD total_length =
      !chunked && content_length < (uint64_t{1} << 32) ? static_cast<DWORD>(content_length) : 0;
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                          WINHTTP_NO_REQUEST_DATA, 0, total_length, 0)) {
    LOG(ERROR) << WinHttpMessage("WinHttpSendRequest");
    return false;
  }

  std::vector<uint8_t> buffer(kBodyReadSize);
  std::string chunk;
  for (;;) {
    const FileOperationResult read =
        body_stream() == nullptr ? 0 : body_stream()->FillBuffer(buffer.data(), buffer.size());
    // Fails without logging, as the transport promises for errors of the body source. The handles
    // close on return, which abandons the half-sent request.
    if (read < 0) return false;
    const size_t size = static_cast<size_t>(read);
    if (!chunked) {
      if (size > 0 && !WriteData(request.get(), buffer.data(), size)) return false;
    } else {
      // The final read of 0 bytes is framed and written too, because a chunked body ends with an
      // empty chunk. That is why the loop leaves only after this write.
      internal::FrameChunk(std::string_view(reinterpret_cast<const char*>(buffer.data()), size),
                           &chunk);
      if (!WriteData(request.get(), chunk.data(), chunk.size())) return false;
    }
    if (size == 0) break;
  }

  // Has to follow the last body write, since it ends the request and waits for the response head.
  if (!WinHttpReceiveResponse(request.get(), nullptr)) {
    LOG(ERROR) << WinHttpMessage("WinHttpReceiveResponse");
    return false;
  }

  DWORD status = 0;
  DWORD status_size = sizeof(status);
  // The NUMBER flag delivers the status as a DWORD instead of text, which is why a DWORD and its
  // size are passed.
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size,
                           WINHTTP_NO_HEADER_INDEX)) {
    LOG(ERROR) << WinHttpMessage("WinHttpQueryHeaders");
    return false;
  }
  if (status < 200 || status > 203) {
    LOG(ERROR) << base::FormatToString("HTTP status %lu", status);
    return false;
  }

  if (response_body == nullptr) return true;
  // Reached only with an accepted status, so earlier failures leave the caller's string as it was.
  // A read error further down leaves the part received so far in it.
  response_body->clear();
  char received[kResponseReadSize];
  for (;;) {
    DWORD read = 0;
    if (!WinHttpReadData(request.get(), received, sizeof(received), &read)) {
      LOG(ERROR) << WinHttpMessage("WinHttpReadData");
      return false;
    }
    // A successful read of 0 bytes marks the end of the response.
    if (read == 0) return true;
    response_body->append(received, read);
  }
}

}  // namespace

std::unique_ptr<HTTPTransport> HTTPTransport::Create() {
  return std::make_unique<HTTPTransportWin>();
}

}  // namespace tumbrex
