// abstract_network_manager.h: request bookkeeping shared by every network
// manager.
//
// `AbstractNetworkManager` gives every request a process-wide id, keeps an
// `ActiveRequest` for it until exactly one response has been delivered,
// supports cancellation of one or all requests, and hands each request to a
// platform half through three hooks. Managers are created through the memory
// layer and held by `ReferentPtr`; owners call `CancelAllRequests` before
// they release the last reference, or the callbacks of requests still
// registered are never called.
//
// A request with a timeout is delivered as failed ("Status_TimedOut") when
// its deadline passes and the platform half is told to cancel it; a late
// answer of the platform is then ignored. The deadlines are watched by one
// thread of the manager, started with the first request that has one.
//
// Two settings control it: "/ferrun/net/AbstractNetworkManager/log_requests"
// (log each URL sent) and "/ferrun/net/AbstractNetworkManager/simulate_failures"
// (the probability with which `Send` fails a request at once with HTTP 400).

#ifndef FERRUN_NET_ABSTRACT_NETWORK_MANAGER_H_
#define FERRUN_NET_ABSTRACT_NETWORK_MANAGER_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>

#include "ferrun/base/referent_ptr.h"
#include "ferrun/base/setting.h"
#include "ferrun/base/source_containers.h"
#include "ferrun/base/weak_referent.h"
#include "ferrun/net/active_request.h"
#include "ferrun/net/http_request.h"
#include "ferrun/net/network_interface.h"
#include "ferrun/net/response_info.h"
#include "url/ferrun_url.h"

namespace ferrun {
namespace net {

class AbstractNetworkManager : public NetworkInterface, public base::WeakReferent {
 public:
  AbstractNetworkManager(const AbstractNetworkManager&) = delete;
  AbstractNetworkManager& operator=(const AbstractNetworkManager&) = delete;

  // Callable from any thread. A simulated failure calls the callback with
  // {HTTP 400} and a Send after CancelAllRequests with {cancelled}, both on
  // the calling thread before returning 0. A request that the platform half
  // refuses gets {HTTP 400} and keeps its id.
  int32_t Send(const Url& url, const HttpRequest& request, ResponseCallback callback) override;
  bool CancelRequest(int32_t id) override;
  // Also waits until every ActiveRequest of this manager is destroyed, so no
  // platform thread uses the manager afterwards.
  void CancelAllRequests() override;
  // No effect.
  virtual void AfterCancelAll() {}

  base::Setting<bool>& log_requests() { return log_requests_; }
  base::Setting<double>& simulate_failures() { return simulate_failures_; }

 protected:
  AbstractNetworkManager();
  // Logs a warning when requests are still registered; their callbacks are
  // never called.
  ~AbstractNetworkManager() override;

  // Told about a request whose "cancelled" response was just delivered.
  virtual void CancelPlatformRequest(const base::ReferentPtr<ActiveRequest>& request) = 0;
  // Receives every registered request; false refuses it.
  virtual bool AddPlatformRequest(const base::ReferentPtr<ActiveRequest>& request,
                                  const HttpRequest& http_request) = 0;
  // Called once by CancelAllRequests after the individual cancellations.
  virtual void CancelAllPlatformRequests() {}

  // Stops the deadline thread. Derived destructors call it first, so that no
  // expiry reaches a platform half being destroyed.
  void StopDeadlineThread();
  // Whether the calling thread is the manager's deadline thread.
  bool IsDeadlineThread() const;
  // Destroys the manager, on a thread of its own when the last reference
  // went on the deadline thread, which cannot join itself.
  void OnZeroReferences() override;

 private:
  friend class ActiveRequest;

  // Unregisters `id`; returns the removed request (null when absent).
  base::ReferentPtr<ActiveRequest> RemoveRequest(int32_t id);
  // A pseudo-random number in [0, 1); the caller holds `mutex_`.
  double NextRandomLocked();
  // Watches `deadline` of request `id`.
  void AddDeadline(ActiveRequest::Clock::time_point deadline, int32_t id);
  // Body of the deadline thread.
  void DeadlineLoop();
  // Delivers "timed out" to request `id` when it is still registered.
  void ExpireRequest(int32_t id);

  using RequestMap = base::SourceHashMap<int32_t, base::ReferentPtr<ActiveRequest>>;

  std::mutex mutex_;
  // Kept through the manager's own memory source.
  RequestMap requests_;
  std::atomic<int32_t> live_requests_{0};
  bool cancel_all_ = false;
  uint64_t random_state_ = 1;
  base::Setting<bool> log_requests_;
  base::Setting<double> simulate_failures_;

  using Deadline = std::pair<ActiveRequest::Clock::time_point, int32_t>;
  std::mutex deadline_mutex_;
  std::condition_variable deadline_changed_;
  // Earliest first; entries of requests already delivered expire harmlessly.
  base::SourceSet<Deadline> deadlines_;
  bool deadline_stop_ = false;
  std::thread deadline_thread_;
  std::atomic<std::thread::id> deadline_thread_id_{};
};

}  // namespace net
}  // namespace ferrun

#endif  // FERRUN_NET_ABSTRACT_NETWORK_MANAGER_H_
