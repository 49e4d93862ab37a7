#include "ferrun/net/active_request.h"

#include <utility>

#include "ferrun/base/logging.h"
#include "ferrun/net/abstract_network_manager.h"
#include "ferrun/net/loggable_url.h"

namespace ferrun {
namespace net {

ActiveRequest::ActiveRequest(int32_t id, const Url& url, ResponseCallback callback,
                             AbstractNetworkManager* manager,
                             std::optional<Clock::time_point> deadline,
                             uint64_t max_response_body)
    : id_(id),
      url_(url),
      callback_(std::move(callback)),
      delivered_(!callback_),
      manager_(manager),
      deadline_(deadline),
      max_response_body_(max_response_body) {
  manager->live_requests_.fetch_add(1);
}

ActiveRequest::~ActiveRequest() {
  callback_ = nullptr;
  if (base::ReferentPtr<AbstractNetworkManager> manager = manager_.Acquire()) {
    manager->live_requests_.fetch_sub(1);
  }
}

bool ActiveRequest::DeliverResponse(RequestStatus status,
                                    std::optional<std::vector<std::string>> header_lines) {
  if (delivered_.exchange(true)) return false;
  if (status.type == RequestStatus::kHttpStatus && status.code > 400) {
    FERRUN_LOG(WARNING) << "Network error: " << status.code
                        << " for url: " << LoggableUrlText(url_);
  }
  base::ReferentPtr<ActiveRequest> removed;
  if (base::ReferentPtr<AbstractNetworkManager> manager = manager_.Acquire()) {
    removed = manager->RemoveRequest(id_);
  }

  ResponseInfo info;
  info.id = id_;
  info.type = status.type;
  info.code = status.code;
  info.description = std::move(status.description);
  info.system_error = status.system_error;
  if (header_lines.has_value() && !header_lines->empty()) {
    info.headers = base::MakeReferent<SharedHeaders>(nullptr, std::move(*header_lines));
  }
  if (status.IsCancelled()) {
    callback_(std::string(), info);
  } else {
    callback_(std::exchange(body_, std::string()), info);
  }
  return true;
}

}  // namespace net
}  // namespace ferrun
