// loggable_url.h: the text of a URL as log lines may show it.

#ifndef FERRUN_NET_LOGGABLE_URL_H_
#define FERRUN_NET_LOGGABLE_URL_H_

#include <string>

#include "url/ferrun_url.h"

namespace ferrun {
namespace net {

// The canonical text of `url` without its user name and password.
std::string LoggableUrlText(const Url& url);

}  // namespace net
}  // namespace ferrun

#endif  // FERRUN_NET_LOGGABLE_URL_H_
