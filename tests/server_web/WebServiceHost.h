#pragma once
// brenvo-server's web service alone, hosted in-process on a free port over `dataDir`; for the tests'
// fixture and the web bench.

#include <memory>
#include <string>

#include "TestServer.h"
#include "server/host/ServerHost.h"

namespace BrenvoTest {

inline std::unique_ptr<BrenvoServer::ServerHost> StartWebService(const std::string& dataDir) {
    BrenvoServer::ServerOptions options;
    options.dataDir = dataDir;
    options.webPort = 0;
    options.runRealtime = false;
    auto host = MakeTestServer(options);
    host->Start();
    return host;
}

}  // namespace BrenvoTest
