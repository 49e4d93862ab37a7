/*
 * Supplies a factory and not a client: each call of the returned lambda builds a new
 * FerrunHttpClient owned through a unique_ptr, and none exists before that.
 */
#include <memory>

#include "pellan/games/metricsrecorder/internal/platform_http_client.h"
#include "wireless/kestrine/pellan/pellanlog/cplusplus/ferrun/ferrun_http_client.h"

namespace pellan {
namespace games {
namespace metricsrecorder {
namespace internal {

BrindlemoorTransport::HttpClientFactory PlatformHttpClientFactory() {
  return [] { return std::make_unique<::wireless_kestrine_pellan_pellanlog::FerrunHttpClient>(); };
}

}  // namespace internal
}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan
