// tumbrex/util/net/http_transport.cc

#include "tumbrex/util/net/http_transport.h"

namespace tumbrex {

// Protected in the header, so only derived transports can construct one.
HTTPTransport::HTTPTransport() = default;
HTTPTransport::~HTTPTransport() = default;

}  // namespace tumbrex
