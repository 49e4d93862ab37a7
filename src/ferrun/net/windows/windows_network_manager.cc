#include "ferrun/net/windows/windows_network_manager.h"

#include <windows.h>
#include <wininet.h>

#include <cstdint>
#include <limits>
#include <thread>
#include <utility>

#include "ferrun/base/logging.h"
#include "ferrun/base/referent.h"
#include "ferrun/net/request_validation.h"

namespace ferrun {
namespace net {
namespace {

void SetSessionOption(HINTERNET session, DWORD option, DWORD value) {
  InternetSetOptionA(session, option, &value, sizeof(value));
}

}  // namespace

base::ReferentPtr<WindowsNetworkManager> WindowsNetworkManager::Create(base::Allocator* source) {
  return base::ReferentPtr<WindowsNetworkManager>(new (source) WindowsNetworkManager());
}

WindowsNetworkManager::WindowsNetworkManager()
    : connection_cache_(allocator()),
      requests_(RequestMap::allocator_type(allocator())),
      queue_(RequestQueue::allocator_type(allocator())) {
  pool_.reset(new (allocator()) base::WorkerPool(this));
  pool_->Resize(kThreadCount);
  pool_->Resume();

  session_handle_ =
      InternetOpenA("Ferrun Network Agent", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  FERRUN_CHECK(session_handle_ != 0) << "Couldn't open a WININET session.";
  SetSessionOption(session_handle_, INTERNET_OPTION_CONNECT_TIMEOUT,
                   WininetHttpRequest::kConnectTimeoutMs);
  SetSessionOption(session_handle_, INTERNET_OPTION_SEND_TIMEOUT,
                   WininetHttpRequest::kTransferTimeoutMs);
  SetSessionOption(session_handle_, INTERNET_OPTION_RECEIVE_TIMEOUT,
                   WininetHttpRequest::kTransferTimeoutMs);
  connection_cache_.Reset(session_handle_);
}

WindowsNetworkManager::~WindowsNetworkManager() {
  StopDeadlineThread();
  CancelAllPlatformRequests();
  InternetCloseHandle(session_handle_);
  pool_->Resize(0);
  pool_.reset();
}

void WindowsNetworkManager::OnZeroReferences() {
  if (pool_ != nullptr && pool_->IsPoolThread()) {
    // Destruction joins the pool's threads; a pool thread cannot join itself.
    std::thread([this] { AbstractNetworkManager::OnZeroReferences(); }).detach();
    return;
  }
  AbstractNetworkManager::OnZeroReferences();
}

const std::string& WindowsNetworkManager::GetName() const {
  static const std::string* const name = new std::string("WindowsNetworkManager");
  return *name;
}

void WindowsNetworkManager::PurgeFinishedLocked() {
  for (auto it = requests_.begin(); it != requests_.end();) {
    if (it->second->TryTakeDone()) {
      it = requests_.erase(it);
    } else {
      ++it;
    }
  }
}

bool WindowsNetworkManager::AddPlatformRequest(const base::ReferentPtr<ActiveRequest>& request,
                                               const HttpRequest& http_request) {
  if (!IsSendableUrl(request->url()) || !AreSendableHeaders(http_request.headers) ||
      http_request.body.size() > std::numeric_limits<DWORD>::max()) {
    return false;
  }
  std::lock_guard<std::mutex> lock(request_map_mutex_);
  PurgeFinishedLocked();
  if (requests_.count(request->id()) != 0) {
    FERRUN_LOG(WARNING) << "Duplicate request ID detected, ignoring.";
    return true;
  }
  base::ReferentPtr<WininetHttpRequest> wininet_request =
      base::MakeReferent<WininetHttpRequest>(nullptr, request, http_request);
  requests_[request->id()] = wininet_request;
  {
    std::lock_guard<std::mutex> queue_lock(queue_mutex_);
    queue_.push_back(std::move(wininet_request));
    pool_->PostWork();
  }
  return true;
}

void WindowsNetworkManager::CancelPlatformRequest(const base::ReferentPtr<ActiveRequest>& request) {
  std::lock_guard<std::mutex> lock(request_map_mutex_);
  PurgeFinishedLocked();
  auto it = requests_.find(request->id());
  if (it != requests_.end()) it->second->Cancel();
}

void WindowsNetworkManager::CancelAllPlatformRequests() {
  std::lock_guard<std::mutex> lock(request_map_mutex_);
  for (auto& entry : requests_) entry.second->Cancel();
  for (auto& entry : requests_) entry.second->WaitDone();
  requests_.clear();
}

void WindowsNetworkManager::DoWork() {
  base::ReferentPtr<WininetHttpRequest> request;
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    if (queue_.empty()) return;
    request = std::move(queue_.front());
    queue_.pop_front();
  }
  HeaderMap headers = request->headers();
  request->Run(&connection_cache_, headers);
}

}  // namespace net
}  // namespace ferrun
