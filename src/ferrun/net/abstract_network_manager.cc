#include "ferrun/net/abstract_network_manager.h"

#include <optional>
#include <utility>
#include <vector>

#include "ferrun/base/logging.h"
#include "ferrun/net/internal/request_id.h"
#include "ferrun/net/loggable_url.h"
#include "ferrun/port/processor.h"

namespace ferrun {
namespace net {
namespace {

// Minimal-standard linear congruential generator.
constexpr uint64_t kMultiplier = 48271;
constexpr uint64_t kModulus = 2147483647;

}  // namespace

AbstractNetworkManager::AbstractNetworkManager()
    : requests_(RequestMap::allocator_type(allocator())),
      log_requests_("/ferrun/net/AbstractNetworkManager/log_requests", false, ""),
      simulate_failures_("/ferrun/net/AbstractNetworkManager/simulate_failures", 0.0,
                         "Fail if randf() < simulate_failures."),
      deadlines_(base::SourceSet<Deadline>::allocator_type(allocator())) {}

AbstractNetworkManager::~AbstractNetworkManager() {
  StopDeadlineThread();
  std::lock_guard<std::mutex> lock(mutex_);
  if (!requests_.empty()) {
    FERRUN_LOG(WARNING) << "AbstractNetworkManager destroyed with: " << requests_.size()
                        << " outstanding requests.";
  }
  requests_.clear();
}

double AbstractNetworkManager::NextRandomLocked() {
  random_state_ = random_state_ * kMultiplier % kModulus;
  const uint64_t first = random_state_;
  random_state_ = random_state_ * kMultiplier % kModulus;
  const uint64_t second = random_state_;
  const double range = static_cast<double>(kModulus - 1);
  return (static_cast<double>(first - 1) + static_cast<double>(second - 1) * range) /
         (range * range);
}

int32_t AbstractNetworkManager::Send(const Url& url, const HttpRequest& request,
                                     ResponseCallback callback) {
  if (log_requests_.value()) FERRUN_LOG(INFO) << "Fetching: " << LoggableUrlText(url);
  const int32_t id = internal::NextRequestId();
  std::optional<ActiveRequest::Clock::time_point> deadline;
  if (request.timeout.count() > 0) deadline = ActiveRequest::Clock::now() + request.timeout;
  base::ReferentPtr<ActiveRequest> active = base::MakeReferent<ActiveRequest>(
      allocator(), id, url, callback, this, deadline, request.max_response_body);

  std::unique_lock<std::mutex> lock(mutex_);
  const double r = NextRandomLocked();
  if (simulate_failures_.value() > r) {
    lock.unlock();
    if (callback) {
      FERRUN_LOG(INFO) << "Simulating failure of request: " << id;
      ResponseInfo info;
      info.id = id;
      info.type = RequestStatus::kHttpStatus;
      info.code = 400;
      callback(std::string(), info);
    }
    return 0;
  }
  if (cancel_all_) {
    lock.unlock();
    if (callback) {
      FERRUN_LOG(INFO) << "Immediately cancelling network request: " << id;
      ResponseInfo info;
      info.id = id;
      info.type = RequestStatus::kNoHttpStatus;
      info.code = RequestStatus::kCancelled;
      callback(std::string(), info);
    }
    return 0;
  }
  requests_[id] = active;
  lock.unlock();
  if (deadline.has_value()) AddDeadline(*deadline, id);

  active->set_handed_to_platform();
  if (!AddPlatformRequest(active, request)) {
    FERRUN_LOG(INFO) << "Bad client request: " << LoggableUrlText(url);
    active->DeliverResponse(RequestStatus::Http(400));
  }
  return id;
}

bool AbstractNetworkManager::CancelRequest(int32_t id) {
  if (id == 0) return true;
  base::ReferentPtr<ActiveRequest> request = RemoveRequest(id);
  if (!request) return false;
  if (!request->DeliverResponse(RequestStatus::Cancelled())) return false;
  CancelPlatformRequest(request);
  return true;
}

void AbstractNetworkManager::CancelAllRequests() {
  std::vector<int32_t> ids;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cancel_all_ = true;
    ids.reserve(requests_.size());
    for (const auto& entry : requests_) ids.push_back(entry.first);
  }
  for (int32_t id : ids) {
    if (!CancelRequest(id)) {
      FERRUN_LOG(INFO) << "CancelAllRequests() failed to cancel request: " << id;
    }
  }
  CancelAllPlatformRequests();
  while (live_requests_.load() > 0) port::YieldThread();
}

void AbstractNetworkManager::AddDeadline(ActiveRequest::Clock::time_point deadline, int32_t id) {
  std::lock_guard<std::mutex> lock(deadline_mutex_);
  if (deadline_stop_) return;
  deadlines_.insert({deadline, id});
  if (!deadline_thread_.joinable()) {
    deadline_thread_ = std::thread(&AbstractNetworkManager::DeadlineLoop, this);
  }
  deadline_changed_.notify_one();
}

void AbstractNetworkManager::DeadlineLoop() {
  deadline_thread_id_.store(std::this_thread::get_id());
  std::unique_lock<std::mutex> lock(deadline_mutex_);
  while (!deadline_stop_) {
    if (deadlines_.empty()) {
      deadline_changed_.wait(lock);
      continue;
    }
    const Deadline first = *deadlines_.begin();
    if (ActiveRequest::Clock::now() < first.first) {
      deadline_changed_.wait_until(lock, first.first);
      continue;
    }
    deadlines_.erase(deadlines_.begin());
    lock.unlock();
    ExpireRequest(first.second);
    lock.lock();
  }
}

void AbstractNetworkManager::ExpireRequest(int32_t id) {
  base::ReferentPtr<ActiveRequest> request = RemoveRequest(id);
  if (!request) return;
  FERRUN_LOG(WARNING) << "Network request timed out: " << id
                      << " for url: " << LoggableUrlText(request->url());
  if (!request->DeliverResponse(RequestStatus::Failed("Status_TimedOut", 0))) return;
  CancelPlatformRequest(request);
}

void AbstractNetworkManager::StopDeadlineThread() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(deadline_mutex_);
    deadline_stop_ = true;
    deadline_changed_.notify_all();
    thread = std::move(deadline_thread_);
  }
  // Never the deadline thread itself: OnZeroReferences moves destruction
  // off it.
  if (thread.joinable()) thread.join();
}

bool AbstractNetworkManager::IsDeadlineThread() const {
  return deadline_thread_id_.load() == std::this_thread::get_id();
}

void AbstractNetworkManager::OnZeroReferences() {
  if (IsDeadlineThread()) {
    std::thread([this] { WeakReferent::OnZeroReferences(); }).detach();
    return;
  }
  WeakReferent::OnZeroReferences();
}

base::ReferentPtr<ActiveRequest> AbstractNetworkManager::RemoveRequest(int32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = requests_.find(id);
  if (it == requests_.end()) return nullptr;
  base::ReferentPtr<ActiveRequest> request = std::move(it->second);
  requests_.erase(it);
  return request;
}

}  // namespace net
}  // namespace ferrun
