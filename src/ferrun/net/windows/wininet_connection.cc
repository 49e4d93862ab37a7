/*
 * Opens WinINet connection handles and shares them among requests to the same server. A lookup
 * builds the text key, takes the cache's lock and tries to turn the stored weak reference into a
 * strong one; if that fails, it connects and stores a new entry. Reset has to supply the session
 * before the first lookup.
 */
#include "ferrun/net/windows/wininet_connection.h"

#include <windows.h>
#include <wininet.h>

#include "ferrun/base/referent.h"
#include "ferrun/net/windows/wininet_status.h"

namespace ferrun {
namespace net {
namespace {

constexpr DWORD kMaxConnectionsPerServer = 20;

}  // namespace

WininetConnection::~WininetConnection() {
  if (handle_ != nullptr) InternetCloseHandle(handle_);
}

std::string WininetConnectionCache::KeyOf(const Url& url) {
  return url.GetScheme() + "://" + url.GetHost() + ":" + std::to_string(url.GetPort());
}

void WininetConnectionCache::Reset(void* session) {
  std::lock_guard<std::mutex> lock(mutex_);
  session_ = session;
}

RequestStatus WininetConnectionCache::GetConnection(
    const Url& url, base::ReferentPtr<WininetConnection>* connection) {
  const std::string key = KeyOf(url);
  // Held across InternetConnectA as well, so two threads asking for one key cannot both open a
  // connection.
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = connections_.find(key);
  if (it != connections_.end()) {
    if (base::ReferentPtr<WininetConnection> live = it->second.Acquire()) {
      *connection = std::move(live);
      return RequestStatus::Http(200);
    }
  }
  const std::string host = url.GetHost();
  HINTERNET handle = InternetConnectA(session_, host.c_str(),
                                      static_cast<INTERNET_PORT>(url.GetPort()), nullptr,
                                      nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  if (handle == nullptr) return StatusFromWininetError(GetLastError());
  DWORD max_connections = kMaxConnectionsPerServer;
  InternetSetOptionA(handle, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &max_connections,
                     sizeof(max_connections));
  *connection = base::MakeReferent<WininetConnection>(nullptr, handle, url.GetScheme() == "https");
  // Replaces a dead entry under the same key. Being weak, the entry does not keep the handle open.
  connections_[key] = base::WeakReferentPtr<WininetConnection>(connection->get());
  return RequestStatus::Http(200);
}

}  // namespace net
}  // namespace ferrun
