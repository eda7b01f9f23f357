#pragma once
// The game's micro-services ("main": "matchMaking" and "game"), registered when the realtime server starts.

namespace BrenvoServer {

class MicroServiceRegistry;
class RealtimeServices;

void RegisterGameServices(MicroServiceRegistry& registry, RealtimeServices& services);

}  // namespace BrenvoServer
