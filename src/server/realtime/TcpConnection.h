#pragma once
// One client of the packet stream. Sends the id packet first, then every pushed packet in order; probes the
// client with "ping" and expects "pong"; drops the client when it sends anything else, stops answering,
// stops reading (a write stalled past the time-out) or lets more than the queue limit pile up.
//
// Reading, the keep-alive and closing run on the connection's strand; Push and Close may be called from
// any thread. A push writes straight to the socket from the pushing thread when nothing is queued before
// it (no hand-off to another thread); what the socket does not take at once waits on the strand for it to
// become writable.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "server/realtime/StreamClient.h"

namespace BrenvoServer {

struct StreamSettings {
    std::chrono::milliseconds pingInterval{5000};
    std::chrono::milliseconds pingTimeout{15000};
    size_t writeQueueBytes = 1 << 20;
};

// Packets waiting for the socket, oldest first: a vector with a moving front. An empty one holds no
// memory, where an empty std::deque holds a 512-byte block, and most connections are idle.
class PendingWrites {
public:
    using Wire = std::shared_ptr<const std::string>;

    bool empty() const { return head_ == items_.size(); }
    size_t size() const { return items_.size() - head_; }
    const std::string& operator[](size_t i) const { return *items_[head_ + i]; }
    const std::string& front() const { return *items_[head_]; }
    void push_back(Wire wire) { items_.push_back(std::move(wire)); }
    void push_front(Wire wire);
    void pop_front();
    void clear();

private:
    std::vector<Wire> items_;
    size_t head_ = 0;  // items_ before it are written and released
};

class TcpConnection final : public StreamClient, public std::enable_shared_from_this<TcpConnection> {
public:
    using ClosedHandler = std::function<void(const std::string& id)>;

    // `onClosed` runs once, on the strand, when the connection ends.
    TcpConnection(boost::asio::ip::tcp::socket socket, std::string id, StreamSettings settings,
                  ClosedHandler onClosed);
    ~TcpConnection() override;

    void Start();  // sends the id packet, starts reading and the keep-alive
    void Push(std::shared_ptr<const std::string> wire) override;
    void Close() override;
    void Flush() override;

private:
    using Clock = std::chrono::steady_clock;

    void DoClose();
    void Read();
    bool Consume(const char* data, size_t size);  // false: the client broke the protocol
    // Under mutex_, on any thread: writes what is queued until the socket takes no more.
    void FlushLocked();
    void AwaitWritable();
    // Under mutex_: stops writing and has the strand close the connection.
    void BreakLocked();
    void ArmKeepAlive();
    bool OnKeepAlive();  // false: the connection is to be closed

    boost::asio::ip::tcp::socket socket_;
    const int fd_;  // written to directly, under mutex_; closed on the strand under mutex_
    boost::asio::strand<boost::asio::any_io_executor> strand_;
    boost::asio::steady_timer keepAlive_;
    const StreamSettings settings_;
    const std::string id_;
    const ClosedHandler onClosed_;

    std::mutex mutex_;  // the write state below and the descriptor's life
    PendingWrites queue_;
    size_t frontSent_ = 0;       // bytes of queue_.front() already written
    size_t queuedBytes_ = 0;     // not yet written
    bool started_ = false;       // the id packet is queued; nothing is written before it
    bool writing_ = false;       // waiting for the socket to take more
    bool pingQueued_ = false;    // the queue's front is a probe, written alone
    bool awaitingPong_ = false;  // packets wait while a probe is out, so "ping" reaches the client alone
    bool broken_ = false;        // a write failed or the queue overflowed: the close is on its way
    bool deferred_ = false;      // a WriteBatch will flush the queue
    bool closed_ = false;
    Clock::time_point pingSentAt_{};
    Clock::time_point writeStartedAt_{};
    Clock::time_point lastWriteDone_{};

    // The strand's own.
    size_t pongMatched_ = 0;  // characters of "pong" matched so far
    char readBuffer_[64];     // a client sends nothing but "pong", so a read never needs more
};

}  // namespace BrenvoServer
