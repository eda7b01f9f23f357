#pragma once
// The REST web service: accounts, meta store, coins, friends, chat, words and global checks.

#include <cstdint>
#include <memory>

#include "server/common/ServerOptions.h"
#include "server/common/SessionDirectory.h"

namespace boost {
namespace asio {
class io_context;
}
}  // namespace boost

namespace BrenvoServer {

class AccountPush;
class OnlineDirectory;

class WebService : public SessionDirectory {
public:
    // `online` may be null when the realtime server does not run in this process.
    WebService(boost::asio::io_context& io, const ServerOptions& options, const OnlineDirectory* online);
    ~WebService() override;
    uint16_t Listen();  // binds options.host:options.webPort, returns the bound port
    void Stop();
    // Where chat messages are pushed to their recipients' live connections; null (the default) pushes
    // nothing. Set before Listen(); the target must outlive this service's listener.
    void SetAccountPush(AccountPush* push);

    bool HasLiveSessionFrom(int64_t accountId, const std::string& address) const override;
    int64_t AccountOfToken(const std::string& token) const override;
    std::optional<int64_t> RememberedAccountOfToken(const std::string& token) const override;

    class Impl;
    Impl& Internals() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace BrenvoServer
