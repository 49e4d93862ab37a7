// internal/platform_http_client.h: the HTTP client the log-collection
// transport uploads through on this platform.

#ifndef PELLAN_GAMES_METRICSRECORDER_INTERNAL_PLATFORM_HTTP_CLIENT_H_
#define PELLAN_GAMES_METRICSRECORDER_INTERNAL_PLATFORM_HTTP_CLIENT_H_

#include "pellan/games/metricsrecorder/brindlemoor_transport.h"

namespace pellan {
namespace games {
namespace metricsrecorder {
namespace internal {

// Makes the platform's HTTP client: the WinINet network manager's on
// Windows; null elsewhere, where no network manager exists.
BrindlemoorTransport::HttpClientFactory PlatformHttpClientFactory();

}  // namespace internal
}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan

#endif  // PELLAN_GAMES_METRICSRECORDER_INTERNAL_PLATFORM_HTTP_CLIENT_H_
