#include "server/realtime/GameServices.h"

#include "server/realtime/MicroService.h"

namespace BrenvoServer {

void RegisterGameServices(MicroServiceRegistry&, RealtimeServices&) {
    // The matchmaking and refereeing modules register their functions here.
}

}  // namespace BrenvoServer
