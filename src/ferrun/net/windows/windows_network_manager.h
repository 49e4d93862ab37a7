// windows_network_manager.h: the network manager over WinINet.
//
// `WindowsNetworkManager` queues every request it is given and runs each on
// one of its 20 worker threads with the blocking WinINet sequence, then
// delivers the outcome; callbacks run on those threads. Connection handles
// are shared per scheme, host and port while requests use them. Requests
// whose URL has no host or no real port, whose header fields contain CR, LF
// or NUL, or whose body does not fit 32 bits are refused as bad client
// requests and never sent.
//
//   auto manager = ferrun::net::WindowsNetworkManager::Create(source);
//   manager->Send(url, request, callback);
//   ...
//   manager->CancelAllRequests();
//   manager.reset();

#ifndef FERRUN_NET_WINDOWS_WINDOWS_NETWORK_MANAGER_H_
#define FERRUN_NET_WINDOWS_WINDOWS_NETWORK_MANAGER_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "ferrun/base/allocator.h"
#include "ferrun/base/referent_ptr.h"
#include "ferrun/base/source_containers.h"
#include "ferrun/base/worker_pool.h"
#include "ferrun/net/abstract_network_manager.h"
#include "ferrun/net/windows/wininet_connection.h"
#include "ferrun/net/windows/wininet_http_request.h"

namespace ferrun {
namespace net {

class WindowsNetworkManager : public AbstractNetworkManager, public base::WorkerPool::Worker {
 public:
  static constexpr int kThreadCount = 20;

  // Creates a manager placed with `source` (the default source when null)
  // and returns the first strong reference to it. Stops the process when no
  // WinINet session can be opened.
  static base::ReferentPtr<WindowsNetworkManager> Create(base::Allocator* source = nullptr);

  // Waits for every added request to finish, closes the session and joins
  // the worker threads. When the last reference goes on one of the manager's
  // own worker threads, this runs on a thread of its own instead.
  ~WindowsNetworkManager() override;

  // Runs the request at the front of the queue, if any.
  void DoWork() override;
  // "WindowsNetworkManager".
  const std::string& GetName() const override;

 protected:
  void CancelPlatformRequest(const base::ReferentPtr<ActiveRequest>& request) override;
  bool AddPlatformRequest(const base::ReferentPtr<ActiveRequest>& request,
                          const HttpRequest& http_request) override;
  void CancelAllPlatformRequests() override;
  void OnZeroReferences() override;

 private:
  WindowsNetworkManager();
  // Erases finished requests; the caller holds `request_map_mutex_`.
  void PurgeFinishedLocked();

  using RequestMap = base::SourceMap<int32_t, base::ReferentPtr<WininetHttpRequest>>;
  using RequestQueue = base::SourceDeque<base::ReferentPtr<WininetHttpRequest>>;

  // The containers here and in the cache use the manager's memory source.
  void* session_handle_ = nullptr;
  WininetConnectionCache connection_cache_;
  std::mutex request_map_mutex_;
  RequestMap requests_;
  std::mutex queue_mutex_;
  RequestQueue queue_;
  std::unique_ptr<base::WorkerPool> pool_;
};

}  // namespace net
}  // namespace ferrun

#endif  // FERRUN_NET_WINDOWS_WINDOWS_NETWORK_MANAGER_H_
