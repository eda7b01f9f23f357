#pragma once
// The REST web service: accounts, meta store, coins, friends, chat, words and global checks.

#include <cstdint>
#include <memory>

#include "server/ServerOptions.h"
#include "server/SessionDirectory.h"

namespace boost {
namespace asio {
class io_context;
}
}  // namespace boost

namespace BrenvoServer {

class OnlineDirectory;

class WebService : public SessionDirectory {
public:
    // `online` may be null when the realtime server does not run in this process.
    WebService(boost::asio::io_context& io, const ServerOptions& options, const OnlineDirectory* online);
    ~WebService() override;
    uint16_t Listen();  // binds options.host:options.webPort, returns the bound port
    void Stop();

    bool HasLiveSessionFrom(int64_t accountId, const std::string& address) const override;
    int64_t AccountOfToken(const std::string& token) const override;

    class Impl;
    Impl& Internals() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace BrenvoServer
