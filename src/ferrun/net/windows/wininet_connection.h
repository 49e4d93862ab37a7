// wininet_connection.h: WinINet connection handles shared per scheme, host
// and port.
//
// A `WininetConnection` owns one handle from InternetConnectA and closes it
// when its last holder lets go. The `WininetConnectionCache` hands out the
// live connection of a key ("https://host:443") while some request holds it,
// and opens a new one otherwise.

#ifndef FERRUN_NET_WINDOWS_WININET_CONNECTION_H_
#define FERRUN_NET_WINDOWS_WININET_CONNECTION_H_

#include <mutex>
#include <string>

#include "ferrun/base/allocator.h"
#include "ferrun/base/referent_ptr.h"
#include "ferrun/base/source_containers.h"
#include "ferrun/base/weak_referent.h"
#include "ferrun/net/response_info.h"
#include "url/ferrun_url.h"

namespace ferrun {
namespace net {

class WininetConnection : public base::WeakReferent {
 public:
  // Takes ownership of `handle` (an HINTERNET).
  WininetConnection(void* handle, bool secure) : handle_(handle), secure_(secure) {}
  WininetConnection(const WininetConnection&) = delete;
  WininetConnection& operator=(const WininetConnection&) = delete;
  // Closes the handle.
  ~WininetConnection() override;

  void* handle() const { return handle_; }
  // True exactly when the URL's scheme is "https".
  bool secure() const { return secure_; }

 private:
  void* handle_;
  bool secure_;
};

class WininetConnectionCache {
 public:
  // Keeps its entries through `source` (the default source when null).
  explicit WininetConnectionCache(base::Allocator* source = nullptr)
      : connections_(ConnectionMap::allocator_type(source)) {}

  // The key of `url`: scheme, "://", host, ":" and the effective port.
  static std::string KeyOf(const Url& url);

  // Uses `session` (an HINTERNET) for new connections.
  void Reset(void* session);

  // Stores the connection for `url` in `connection` and returns {HTTP 200},
  // or returns the failure of InternetConnectA.
  RequestStatus GetConnection(const Url& url, base::ReferentPtr<WininetConnection>* connection);

 private:
  using ConnectionMap = base::SourceMap<std::string, base::WeakReferentPtr<WininetConnection>>;

  std::mutex mutex_;
  void* session_ = nullptr;
  ConnectionMap connections_;
};

}  // namespace net
}  // namespace ferrun

#endif  // FERRUN_NET_WINDOWS_WININET_CONNECTION_H_
