#pragma once
// Work a realtime server runs beside its connections (the game's micro-services): told of the server's
// cluster and stopped with the server, after its listeners and before its connections close.

#include <optional>
#include <string>

#include "server/net/HttpServer.h"

namespace BrenvoServer {

class ClusterLink;
struct MicroServiceCall;

class RealtimeModule {
public:
    virtual ~RealtimeModule() = default;
    // On a node of a cluster, once its micro-services are registered.
    virtual void AttachCluster(ClusterLink& cluster) = 0;
    // Cancels whatever the module still waits for (the server is stopping).
    virtual void Stop() = 0;
    // A call another node sent for the connection `call.caller` (ModuleCall), whose address and token were
    // checked as a micro-service caller's are. Runs on a thread that may wait. Nothing: not this module's.
    virtual std::optional<HttpResponse> AnswerNodeCall(const std::string& /*name*/,
                                                       const MicroServiceCall& /*call*/) {
        return std::nullopt;
    }
};

}  // namespace BrenvoServer
