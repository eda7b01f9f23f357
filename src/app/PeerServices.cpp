/*
 * Reaches the connection through the network controller and closes it; without a controller or a
 * connection nothing happens.
 */
#include "app/PeerServices.h"

#include "online/Network/NetworkController.h"
#include "rtc/BrenvoRtcConnection.h"

namespace Brenvo::Peers {

void CloseRealtimeConnection() {
    auto* network = Network::NetworkController::Instance;
    if (!network) return;
    if (BrenvoRtc::BrenvoRtcConnection* connection = network->Connection()) connection->CloseConnection();
}

}  // namespace Brenvo::Peers
