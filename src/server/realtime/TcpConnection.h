#pragma once
// One client of the packet stream. Sends the id packet first, then every pushed packet in order; probes the
// client with "ping" and expects "pong"; drops the client when it sends anything else, stops answering,
// stops reading (a write stalled past the time-out) or lets more than the queue limit pile up.
//
// All socket work runs on the connection's strand; Push and Close may be called from any thread.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "server/realtime/StreamClient.h"

namespace BrenvoServer {

struct StreamSettings {
    std::chrono::milliseconds pingInterval{5000};
    std::chrono::milliseconds pingTimeout{15000};
    size_t writeQueueBytes = 1 << 20;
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

private:
    using Clock = std::chrono::steady_clock;

    void DoClose();
    void Read();
    bool Consume(const char* data, size_t size);  // false: the client broke the protocol
    void Pump();
    void WritePing();
    void ArmKeepAlive();
    void OnKeepAlive();

    boost::asio::ip::tcp::socket socket_;
    boost::asio::strand<boost::asio::any_io_executor> strand_;
    boost::asio::steady_timer keepAlive_;
    const StreamSettings settings_;
    const std::string id_;
    const ClosedHandler onClosed_;

    std::deque<std::shared_ptr<const std::string>> queue_;
    size_t queuedBytes_ = 0;
    size_t inFlight_ = 0;  // queue entries being written
    bool writing_ = false;
    bool awaitingPong_ = false;  // packets wait while a probe is out, so "ping" reaches the client alone
    bool closed_ = false;
    size_t pongMatched_ = 0;  // characters of "pong" matched so far
    Clock::time_point pingSentAt_{};
    Clock::time_point writeStartedAt_{};
    Clock::time_point lastWriteDone_{};
    char readBuffer_[512];
};

}  // namespace BrenvoServer
