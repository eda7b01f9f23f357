#pragma once
// The io_contexts a server spreads its connections over, each run by a thread of its own: a connection's
// reads, writes and timers then stay on one thread, and an event never hands off to another thread (with
// several threads on one io_context, every event wakes a second thread to wait on the next). The first
// context is the one the services are given; their acceptors and timers live there. Without a spread
// attached to it, a context keeps all its connections.

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <cstddef>
#include <vector>

namespace BrenvoServer {

class IoSpread : public boost::asio::execution_context::service {
public:
    static inline boost::asio::execution_context::id id;

    explicit IoSpread(boost::asio::execution_context& owner) : service(owner) {}

    // Attaches the contexts to `owner` (the first of them). Call before any listener accepts.
    static void Attach(boost::asio::io_context& owner, std::vector<boost::asio::io_context*> contexts) {
        boost::asio::use_service<IoSpread>(owner).contexts_ = std::move(contexts);
    }

    // The context for the next connection accepted by a listener of `owner`, in turn.
    static boost::asio::io_context& Next(boost::asio::io_context& owner) {
        if (!boost::asio::has_service<IoSpread>(owner)) return owner;
        IoSpread& spread = boost::asio::use_service<IoSpread>(owner);
        if (spread.contexts_.empty()) return owner;
        return *spread.contexts_[spread.next_.fetch_add(1, std::memory_order_relaxed) %
                                 spread.contexts_.size()];
    }

private:
    void shutdown() override {}

    std::vector<boost::asio::io_context*> contexts_;
    std::atomic<size_t> next_{0};
};

}  // namespace BrenvoServer
