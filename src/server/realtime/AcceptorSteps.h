#pragma once
// The steps both listeners take with their acceptor: bind and listen, close on the acceptor's strand, and
// wait a moment before accepting again after a failed accept.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <memory>

namespace BrenvoServer {

// Binds and starts listening; answers the bound port. Throws boost::system::system_error. With `sharePort`
// other processes may listen on the same port (SO_REUSEPORT): the kernel spreads new connections over them.
inline uint16_t OpenAcceptor(boost::asio::ip::tcp::acceptor& acceptor,
                             const boost::asio::ip::tcp::endpoint& endpoint, bool sharePort = false) {
    acceptor.open(endpoint.protocol());
    acceptor.set_option(boost::asio::socket_base::reuse_address(true));
    if (sharePort)
        acceptor.set_option(boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>(true));
    acceptor.bind(endpoint);
    acceptor.listen(boost::asio::socket_base::max_listen_connections);
    return acceptor.local_endpoint().port();
}

// Closes the acceptor and cancels a pending retry on the acceptor's strand; `owner` keeps both alive until
// then.
inline void CloseAcceptor(std::shared_ptr<void> owner, boost::asio::ip::tcp::acceptor& acceptor,
                          boost::asio::steady_timer& retry) {
    boost::asio::post(acceptor.get_executor(), [owner = std::move(owner), &acceptor, &retry] {
        boost::system::error_code ec;
        acceptor.close(ec);
        retry.cancel();
    });
}

// Out of descriptors and the like: try again shortly instead of spinning. `accept` keeps the owner of the
// acceptor and timer alive.
template <class Accept>
void RetryAcceptSoon(boost::asio::steady_timer& retry, const boost::asio::ip::tcp::acceptor& acceptor,
                     Accept accept) {
    retry.expires_after(std::chrono::milliseconds(50));
    retry.async_wait([&acceptor, accept = std::move(accept)](boost::system::error_code waitError) {
        if (!waitError && acceptor.is_open()) accept();
    });
}

}  // namespace BrenvoServer
