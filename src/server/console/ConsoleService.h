#pragma once
// The operator console of a brenvo-server process: static pages and a JSON API under /console/api/ on a
// listener of its own, for the console's accounts (admin, moderator, viewer) and no one else. It reads
// the node's figures, its live matches and the shared database, and acts on players (ban, export,
// delete), on reports and on the word list.

#include <cstdint>
#include <memory>
#include <string>

namespace BrenvoServer {
struct ServerOptions;
class RealtimeServer;
namespace Game {
class GameHall;
}
}  // namespace BrenvoServer

namespace BrenvoServer::Console {

struct ConsoleOptions {
    int port = -1;             // -1: server.json's consolePort
    int sampleEveryMs = 2000;  // a dashboard point this often
    std::string assetsDir;     // "": the pages the build copied
};

// What the console looks at in its process: the server's options, and the realtime server and its game
// when they run (null otherwise). All must outlive the console (stop it first).
struct ConsoleHost {
    const ServerOptions& options;
    RealtimeServer* realtime = nullptr;
    const Game::GameHall* hall = nullptr;
};

class ConsoleService {
public:
    // The services in `host` must be started.
    explicit ConsoleService(ConsoleHost host, ConsoleOptions options = {});
    ~ConsoleService();
    ConsoleService(const ConsoleService&) = delete;
    ConsoleService& operator=(const ConsoleService&) = delete;

    uint16_t Listen();  // throws std::runtime_error when the port cannot be bound
    void Stop();
    std::string Url() const;  // "http://HOST:PORT"

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// brenvo-server console-user add NAME --role ROLE: the password is the first line of standard input.
int RunConsoleUserAdd(const std::string& name, const std::string& role, const std::string& dataDir);

}  // namespace BrenvoServer::Console
