// Placeholder until the realtime server lands: binds nothing.
#include "server/realtime/RealtimeServer.h"

namespace BrenvoServer {

class RealtimeServer::Impl {};

RealtimeServer::RealtimeServer(boost::asio::io_context&, const ServerOptions&) : impl_(std::make_unique<Impl>()) {}
RealtimeServer::~RealtimeServer() = default;
uint16_t RealtimeServer::ListenTcp() { return 0; }
uint16_t RealtimeServer::ListenHttp() { return 0; }
uint16_t RealtimeServer::ListenUdp() { return 0; }
void RealtimeServer::Stop() {}
bool RealtimeServer::IsOnline(int64_t) const { return false; }
std::string RealtimeServer::NetId(int64_t) const { return ""; }

}  // namespace BrenvoServer
