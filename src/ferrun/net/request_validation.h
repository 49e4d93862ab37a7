// request_validation.h: requests that must never go out.

#ifndef FERRUN_NET_REQUEST_VALIDATION_H_
#define FERRUN_NET_REQUEST_VALIDATION_H_

#include "ferrun/net/http_request.h"
#include "url/ferrun_url.h"

namespace ferrun {
namespace net {

// Whether `url` has a host and a port from 1 to 65535. An invalid address
// has an empty host or an error port (-1, -2); port 0 would silently reach
// the scheme's default port instead.
bool IsSendableUrl(const Url& url);

// Whether no header name or value contains CR, LF or NUL, so no field can
// add lines to the header block.
bool AreSendableHeaders(const HeaderMap& headers);

}  // namespace net
}  // namespace ferrun

#endif  // FERRUN_NET_REQUEST_VALIDATION_H_
