#pragma once
// Work a realtime server runs beside its connections (the game's micro-services): told of the server's
// cluster and stopped with the server, after its listeners and before its connections close.

namespace BrenvoServer {

class ClusterLink;

class RealtimeModule {
public:
    virtual ~RealtimeModule() = default;
    // On a node of a cluster, once its micro-services are registered.
    virtual void AttachCluster(ClusterLink& cluster) = 0;
    // Cancels whatever the module still waits for (the server is stopping).
    virtual void Stop() = 0;
};

}  // namespace BrenvoServer
