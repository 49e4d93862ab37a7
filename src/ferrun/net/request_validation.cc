#include "ferrun/net/request_validation.h"

#include <string>

namespace ferrun {
namespace net {
namespace {

bool HasLineBreakOrNul(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

}  // namespace

bool IsSendableUrl(const Url& url) {
  const int port = url.GetPort();
  return !url.GetHost().empty() && port >= 1 && port <= 65535;
}

bool AreSendableHeaders(const HeaderMap& headers) {
  for (const auto& [name, value] : headers) {
    if (HasLineBreakOrNul(name) || HasLineBreakOrNul(value)) return false;
  }
  return true;
}

}  // namespace net
}  // namespace ferrun
