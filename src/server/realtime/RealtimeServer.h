#pragma once
// The realtime server: the TCP packet stream, its HTTP side, the micro-services and the UDP relay.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>  // before any Boost.Asio header in the sources that include this one first

#include "server/common/AccountPush.h"
#include "server/common/OnlineDirectory.h"
#include "server/common/ServerOptions.h"

namespace boost {
namespace asio {
class io_context;
}
}  // namespace boost

namespace BrenvoServer {

class ClientHub;
class ClusterLink;
class MicroServiceRegistry;
class RealtimeModule;
class RealtimeServices;
class SessionDirectory;

class RealtimeServer : public OnlineDirectory, public AccountPush {
public:
    RealtimeServer(boost::asio::io_context& io, const ServerOptions& options);
    ~RealtimeServer() override;
    uint16_t ListenTcp();   // options.rtcPort
    uint16_t ListenHttp();  // options.rtcApiPort
    uint16_t ListenUdp();   // options.udpPort
    void Stop();

    // Where "myId" claims are checked before they link an account (see ClientHub). Null, the default,
    // takes every claim as it is: for a realtime server with no web service in its process. The
    // directory must outlive this server's listeners.
    void SetSessionDirectory(const SessionDirectory* directory);

    // Makes this server a node of a cluster (before the listeners start; see ClusterLink). The cluster's
    // threads may call into the server until the cluster stops, which must happen before this server goes.
    void SetCluster(std::shared_ptr<ClusterLink> cluster);

    bool IsOnline(int64_t accountId) const override;
    std::string NetId(int64_t accountId) const override;
    bool PushToAccount(int64_t accountId, int32_t issue, const std::string& contentJson) override;
    // Closes the account's live connection (a ban), on whichever node of the cluster holds it.
    void CloseAccount(int64_t accountId);
    // The /metrics text of every other live node of the cluster that answers in time, by node (nothing
    // outside a cluster). Waits for their answers.
    std::map<char, std::string> OtherNodesMetrics();

    // Where micro-service modules are registered.
    MicroServiceRegistry& MicroServices();
    // What modules use to reach connections and channels.
    RealtimeServices& Services();
    ClientHub& Hub();
    // Keeps `module` (the game's micro-services, registered by the host) until the server goes, tells it
    // of the cluster and stops it with the server.
    void AddModule(std::shared_ptr<RealtimeModule> module);
    size_t ConnectionCount() const;
    size_t MemoryBytes() const;  // client memory held by all connections

    class Impl;
    Impl& Internals() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace BrenvoServer
