/*
 * Puts a console service on top of a running host and writes an account with an open session
 * straight into that host's database. The constructor must finish first, since it fills the base
 * address, cookie and CSRF token that Get and Post send. Post adds the token as a header of its
 * own, while Get carries the cookie alone.
 */
#include "ConsoleClient.h"

#include <chrono>
#include <stdexcept>

#include "server/storage/Crypto.h"
#include "server/storage/Storage.h"
#include "server/web/ServerConfig.h"

namespace BrenvoServer::Testing {

ConsoleClient::ConsoleClient(ServerHost& host, Console::Role role, int everyMs) {
    Console::ConsoleOptions options;
    // Port 0 lets the system pick a free port, so the address is read only after Listen().
    options.port = 0;
    options.sampleEveryMs = everyMs;
    service_ = std::make_unique<Console::ConsoleService>(
        Console::ConsoleHost{host.Options(), host.Realtime(), host.Hall()}, options);
    service_->Listen();
    base_ = service_->Url() + "/console/api/";

    const std::string dataDir = host.Options().dataDir;
    const ServerConfig config = ServerConfig::LoadOrCreate(dataDir);
    Storage::Storage storage(dataDir, config.database);
    Console::ConsoleStore store(storage.db);
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const std::string name = std::string("operator-") + Console::RoleName(role);
    // The name comes from the role alone, so a second client of one role on the same database
    // throws.
    if (!store.AddUser(name, role, Storage::HashPassword("a test password", 1000), now))
        throw std::runtime_error("console user " + name + " exists");
    const auto user = store.FindUser(name);
    // The return value becomes the cookie, and the CSRF token comes back through csrf_.
    cookie_ = store.OpenSession(user->id, "127.0.0.1", now, 3600 * 1000, csrf_);
}

ConsoleClient::~ConsoleClient() { service_->Stop(); }

HttpResult ConsoleClient::Get(const std::string& path) {
    return Http("GET", base_ + path, {}, {}, {"Cookie: brenvo_console=" + cookie_});
}

HttpResult ConsoleClient::Post(const std::string& path, const nlohmann::json& body) {
    return Http("POST", base_ + path, body.dump(), {},
                {"Cookie: brenvo_console=" + cookie_, "X-CSRF-Token: " + csrf_});
}

}  // namespace BrenvoServer::Testing
