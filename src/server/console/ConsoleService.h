#pragma once
// The operator console of a brenvo-server process: static pages and a JSON API under /console/api/ on a
// listener of its own, for the console's accounts (admin, moderator, viewer) and no one else. It reads
// the node's figures, its live matches and the shared database, and acts on players (ban, export,
// delete), on reports and on the word list.

#include <cstdint>
#include <memory>
#include <string>

namespace BrenvoServer {
class ServerHost;
}

namespace BrenvoServer::Console {

struct ConsoleOptions {
    int port = -1;             // -1: server.json's consolePort
    int sampleEveryMs = 2000;  // a dashboard point this often
    std::string assetsDir;     // "": the pages the build copied
};

class ConsoleService {
public:
    // `host` must be started, and must outlive this service (stop this one first).
    ConsoleService(ServerHost& host, ConsoleOptions options = {});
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
