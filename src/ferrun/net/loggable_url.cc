#include "ferrun/net/loggable_url.h"

namespace ferrun {
namespace net {

std::string LoggableUrlText(const Url& url) {
  std::string text = url.GetText();
  size_t authority = text.find("://");
  if (authority == std::string::npos) return text;
  authority += 3;
  size_t end = text.find_first_of("/?#", authority);
  if (end == std::string::npos) end = text.size();
  size_t at = text.rfind('@', end - 1);
  if (at != std::string::npos && at >= authority && at < end) {
    text.erase(authority, at + 1 - authority);
  }
  return text;
}

}  // namespace net
}  // namespace ferrun
