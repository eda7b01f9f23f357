/*
 * Queues and sends the outgoing bytes of a TCP stream on the library's I/O thread.
 * RtcTcpClient::WriteAsync may be called elsewhere: it posts the bytes with a Completion to
 * Impl::Write, which queues them, and Pump sends one entry at a time and settles its Completion.
 * The queue has no lock, so Write, Pump and Close must run on the I/O thread only. Close fails
 * whatever is still queued, so no awaiting caller is left hanging.
 */
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <system_error>
#include <utility>

#include "rtc/Clients/RtcTcpClient.h"
#include "rtc/Errors.h"
#include "rtc/Internal/IoThread.h"
#include "rtc/Internal/TcpClientImpl.h"

namespace BrenvoRTC::Clients {

namespace asio = boost::asio;

namespace {

// Asks the system once, through an unconnected IPv4 socket, and keeps the answer for the whole
// process. If the socket cannot be opened or reports no positive size, 65536 is used.
int DefaultReceiveBufferSize() {
    static const int size = [] {
        asio::io_context io;
        asio::ip::tcp::socket probe(io);
        boost::system::error_code ec;
        probe.open(asio::ip::tcp::v4(), ec);
        asio::socket_base::receive_buffer_size option;
        if (!ec) probe.get_option(option, ec);
        return (!ec && option.value() > 0) ? option.value() : 65536;
    }();
    return size;
}

std::exception_ptr SocketError(const boost::system::error_code& ec) {
    return std::make_exception_ptr(std::system_error(ec.value(), std::system_category(), ec.message()));
}

// Drops the bool of the Completion, so callers get a Task<void>; a failure still comes through the
// await.
Engine::Task<void> AwaitWrite(Engine::Completion<bool> done) { co_await done; }

}  // namespace

TcpClient::Impl::Impl() : socket(BrenvoRtc::Internal::IoContext()) {}

void TcpClient::Impl::Write(std::shared_ptr<std::vector<uint8_t>> bytes, Engine::Completion<bool> done) {
    if (!socket.is_open()) {
        done.Fail(SocketError(asio::error::not_connected));
        return;
    }
    writes_.push_back({std::move(bytes), std::move(done)});
    Pump();
}

void TcpClient::Impl::Pump() {
    // One write at a time: async_write may send its data in several pieces, and two running
    // together could mix their bytes in the stream.
    if (writing_ || writes_.empty()) return;
    writing_ = true;
    auto& next = writes_.front();
    asio::async_write(socket, asio::buffer(*next.bytes),
                      [self = shared_from_this()](const boost::system::error_code& ec, size_t) {
                          self->writing_ = false;
                          if (self->writes_.empty()) return;  // failed by Close meanwhile
                          auto finished = std::move(self->writes_.front());
                          self->writes_.pop_front();
                          if (ec)
                              finished.done.Fail(SocketError(ec));
                          else
                              finished.done.Complete(true);
                          // Continues after a failed write too, so every later entry gets its own
                          // result.
                          self->Pump();
                      });
}

void TcpClient::Impl::Close() {
    // The error code is ignored on purpose of closing: shutdown reports an error for a socket that
    // was never connected, and close must still follow.
    boost::system::error_code ec;
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket.close(ec);
    for (auto& pending : writes_) pending.done.Fail(SocketError(asio::error::not_connected));
    writes_.clear();
}

TcpClient::TcpClient() : impl_(std::make_shared<Impl>()) {}

TcpClient::~TcpClient() {
    // The socket must be closed on its own thread; the last owner may be any thread.
    asio::post(BrenvoRtc::Internal::IoContext(), [impl = impl_] { impl->Close(); });
}

int TcpClient::ReceiveBufferSize() const { return DefaultReceiveBufferSize(); }

TcpClient& RtcClient::GetClient() {
    throw BrenvoRtc::NotImplementedError("GetClient is not implemented for this client");
}

RtcTcpClient::RtcTcpClient(std::optional<std::string> id, std::shared_ptr<TcpClient> tcpClient)
    : tcpClient_(std::move(tcpClient)) {
    id_ = std::move(id);
    buffer_.resize(static_cast<size_t>(tcpClient_->ReceiveBufferSize()));
}

RtcTcpClient::RtcTcpClient(std::optional<std::string> id, std::shared_ptr<TcpClient> tcpClient,
                           std::vector<uint8_t> buffer)
    : tcpClient_(std::move(tcpClient)) {
    id_ = std::move(id);
    buffer_ = std::move(buffer);
}

Engine::Task<void> RtcTcpClient::WriteAsync(std::vector<uint8_t> bytes) {
    Engine::Completion<bool> done;
    auto impl = tcpClient_->Internals();
    auto shared = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    // The lambda shares ownership of the Impl and the bytes, so both outlive this call even if the
    // client is released before the post runs.
    asio::post(BrenvoRtc::Internal::IoContext(), [impl, shared, done] { impl->Write(shared, done); });
    return AwaitWrite(done);
}

}  // namespace BrenvoRTC::Clients
