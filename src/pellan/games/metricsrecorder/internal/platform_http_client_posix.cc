#include "pellan/games/metricsrecorder/internal/platform_http_client.h"

namespace pellan {
namespace games {
namespace metricsrecorder {
namespace internal {

BrindlemoorTransport::HttpClientFactory PlatformHttpClientFactory() { return nullptr; }

}  // namespace internal
}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan
