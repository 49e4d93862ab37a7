/*
 * Builds the Windows default client by delegating to the constructor that takes a network manager,
 * created here on the allocator for long-lived objects.
 */
#include "ferrun/base/allocation_manager.h"
#include "ferrun/net/windows/windows_network_manager.h"
#include "wireless/kestrine/pellan/pellanlog/cplusplus/ferrun/ferrun_http_client.h"

namespace wireless_kestrine_pellan_pellanlog {

FerrunHttpClient::FerrunHttpClient()
    : FerrunHttpClient(ferrun::net::WindowsNetworkManager::Create(
          ferrun::base::AllocationManager::GetInstance()->GetAllocator(
              ferrun::base::kLongLifetime))) {}

}  // namespace wireless_kestrine_pellan_pellanlog
