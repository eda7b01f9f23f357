#pragma once
// The game's micro-services ("main": "matchMaking" and "game"), registered when the realtime server starts.

#include <memory>

namespace BrenvoServer {

class RealtimeServices;
class MicroServiceRegistry;
struct ServerOptions;
namespace Game {
class GameHall;
}

// The hall must be stopped (GameHall::Stop) before the server's io_context goes away.
std::shared_ptr<Game::GameHall> RegisterGameServices(MicroServiceRegistry& registry, RealtimeServices& hub,
                                                     const ServerOptions& options);

}  // namespace BrenvoServer
