#pragma once
// The operator console of a server hosted in-process, on a free port, and a logged-in console account
// that calls its JSON API the way the pages do (the session cookie and its CSRF token on every change).

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "../server_realtime/RtcTestSupport.h"
#include "server/console/ConsoleService.h"
#include "server/console/ConsoleStore.h"

namespace BrenvoServer::Testing {

class ConsoleClient {
public:
    // Starts the console over `host`'s services and logs in a new account of `role` (its session opened
    // in the server's database as a login would). `everyMs`: how often the dashboard takes a point.
    ConsoleClient(ServerHost& host, Console::Role role, int everyMs = 2000);
    ~ConsoleClient();

    HttpResult Get(const std::string& path);  // path under /console/api/
    HttpResult Post(const std::string& path, const nlohmann::json& body);

private:
    std::unique_ptr<Console::ConsoleService> service_;
    std::string base_, cookie_, csrf_;
};

}  // namespace BrenvoServer::Testing
