#include "app/PeerServices.h"

#include "engine/Log.h"

namespace Brenvo::Peers {

void CloseRealtimeConnection() { Engine::Log::Info("[Shell] closing the realtime connection"); }

}  // namespace Brenvo::Peers
