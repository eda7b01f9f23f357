/*
 * Runs one TCP connection whose socket work happens on the shared I/O thread while the owner calls
 * from its own. ConnectAsync posts the resolve and connect, blocks until they settle or time out,
 * and then starts a chain of reads in which each handler passes on its chunk and begins the next
 * read. The handlers hold the State, not the TcpProtocol, so the owner may go while a read is
 * pending. The isConnected flag decides who gets to close, and callbacks are copied under the
 * mutex but called outside it.
 */
#include "rtc/Protocols/TcpProtocol.h"

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <future>
#include <mutex>
#include <system_error>
#include <utility>

#include "rtc/Errors.h"
#include "rtc/Internal/IoThread.h"
#include "rtc/Internal/TcpClientImpl.h"
#include "rtc/Protocols/CreateRtcConnection.h"

namespace BrenvoRtc::Protocols {

namespace asio = boost::asio;
using boost::system::error_code;
using BrenvoRTC::Clients::RtcTcpClient;
using BrenvoRTC::Clients::TcpClient;

namespace {

Engine::Task<void> Finished() { co_return; }
// The co_return is never reached but makes this a coroutine, so the exception goes to the task's
// promise rather than straight out of ConnectAsync.
Engine::Task<void> FailedWith(std::exception_ptr error) {
    std::rethrow_exception(error);
    co_return;
}

}  // namespace

struct TcpProtocol::State : std::enable_shared_from_this<TcpProtocol::State> {
    State(std::string address, int port)
        : address(std::move(address)),
          port(port),
          tcp(std::make_shared<TcpClient>()),
          rtcClient(std::make_shared<RtcTcpClient>(std::nullopt, tcp)),
          resolver(Internal::IoContext()) {}

    // Takes the member by reference so that it is read under the lock, and returns a copy to call
    // without it. A callback called under the lock would deadlock on setting another callback, as
    // the mutex is not recursive.
    template <typename F>
    F Get(const F& callback) const {
        std::lock_guard lock(mutex);
        return callback;
    }

    void Read();   // I/O thread
    void Close();  // any thread

    const std::string address;
    const int port;
    const std::shared_ptr<TcpClient> tcp;
    const std::shared_ptr<RtcTcpClient> rtcClient;
    asio::ip::tcp::resolver resolver;  // I/O thread
    std::atomic<bool> isConnected{false};
    // Tells the read handler that the owner ended the connection, so that the ended read is not
    // reported as a loss.
    std::atomic<bool> closedLocally{false};

    mutable std::mutex mutex;
    ConnectedCallback onConnected;
    DisconnectedCallback onDisconnected;
    ErrorCallback
        onError;  // never raised by this transport: it reports through the connect task and disconnect
    ReceiveCallback onReceive;
};

void TcpProtocol::State::Read() {
    auto& buffer = rtcClient->Buffer();
    tcp->Internals()->socket.async_read_some(
        asio::buffer(buffer), [self = shared_from_this()](const error_code& ec, size_t n) {
            if (!ec && n > 0) {
                const auto& bytes = self->rtcClient->Buffer();
                // Copied out because the next read reuses the buffer; only the first n bytes
                // belong to this chunk.
                std::vector<uint8_t> chunk(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
                // Raised before the next read starts, so chunks reach the owner in the order read.
                if (auto onReceive = self->Get(self->onReceive)) onReceive(self->rtcClient, std::move(chunk));
                // This does not nest: the call only starts a read and returns, and its handler
                // runs later from the I/O loop.
                self->Read();
                return;
            }
            // A read ended by our own close stops without a report.
            if (self->closedLocally || ec == asio::error::operation_aborted) return;
            // The server ended the stream (a read of zero bytes) or the connection broke.
            try {
                self->Close();
            } catch (const InvalidOperationError&) {
                // closed meanwhile by the owner
            }
        });
}

void TcpProtocol::State::Close() {
    // The exchange lets one of several competing callers through and the others throw, so a
    // connection is closed and reported once.
    if (!isConnected.exchange(false)) throw InvalidOperationError("you're client have not any connection.");
    // Set before the socket is closed, so the read that this ends already finds it. A close from
    // the read handler runs on the I/O thread and leaves it unset.
    if (!Internal::OnIoThread()) closedLocally = true;
    auto impl = tcp->Internals();
    Internal::RunOnIoThread([impl] { impl->Close(); });
    // Raised on the thread that called Close, for the owner's own close as well as for a lost
    // connection.
    if (auto onDisconnected = Get(this->onDisconnected)) onDisconnected();
}

TcpProtocol::TcpProtocol(std::string address, int port)
    : state_(std::make_shared<State>(std::move(address), port)) {}

TcpProtocol::~TcpProtocol() {
    {
        // Handlers may outlive this object, so the callbacks are emptied to keep later reads from
        // calling into the owner. This path does not go through Close and raises no disconnect.
        std::lock_guard lock(state_->mutex);
        state_->onConnected = nullptr;
        state_->onDisconnected = nullptr;
        state_->onError = nullptr;
        state_->onReceive = nullptr;
    }
    state_->closedLocally = true;
    // The I/O thread closes the socket when the last handler lets go of it (TcpClient's destructor).
}

// An empty callback is allowed and switches the event off, since it is tested before it is called.
void TcpProtocol::SetOnConnectedToServer(ConnectedCallback callback) {
    std::lock_guard lock(state_->mutex);
    state_->onConnected = std::move(callback);
}
void TcpProtocol::SetOnDisconnectedFromServer(DisconnectedCallback callback) {
    std::lock_guard lock(state_->mutex);
    state_->onDisconnected = std::move(callback);
}
void TcpProtocol::SetOnClientGotError(ErrorCallback callback) {
    std::lock_guard lock(state_->mutex);
    state_->onError = std::move(callback);
}
void TcpProtocol::SetOnReceiveData(ReceiveCallback callback) {
    std::lock_guard lock(state_->mutex);
    state_->onReceive = std::move(callback);
}

bool TcpProtocol::IsConnected() const { return state_->isConnected; }
// Changes the flag alone and leaves the socket as it is. After false, CloseConnection throws as if
// there were no connection.
void TcpProtocol::SetIsConnected(bool connected) { state_->isConnected = connected; }

const std::shared_ptr<RtcTcpClient>& TcpProtocol::Client() const { return state_->rtcClient; }

// Blocks the caller until the outcome is known, so the task it returns has nothing left to wait
// for. It must not be called on the I/O thread, which has to stay free to run the handlers that
// settle it.
Engine::Task<void> TcpProtocol::ConnectAsync() {
    if (state_->isConnected)
        return FailedWith(
            std::make_exception_ptr(InvalidOperationError("you are already connected to server.")));

    // Shared with the handlers, because after a timeout they can still run when this function has
    // returned.
    auto outcome = std::make_shared<std::promise<error_code>>();
    auto future = outcome->get_future();
    auto settled = std::make_shared<std::atomic<bool>>(false);
    auto settle = [outcome, settled](const error_code& ec) {
        // A promise takes one value and throws on a second, so only the first outcome is stored.
        if (!settled->exchange(true)) outcome->set_value(ec);
    };
    asio::post(Internal::IoContext(), [state = state_, settle] {
        state->resolver.async_resolve(
            state->address, std::to_string(state->port),
            [state, settle](const error_code& ec, const asio::ip::tcp::resolver::results_type& endpoints) {
                if (ec) {
                    settle(ec);
                    return;
                }
                asio::async_connect(state->tcp->Internals()->socket, endpoints,
                                    [settle](const error_code& connectEc, const asio::ip::tcp::endpoint&) {
                                        settle(connectEc);
                                    });
            });
    });

    // One wait covers both the resolve and the connect, so a slow name lookup leaves less time for
    // connecting.
    const bool inTime =
        future.wait_for(std::chrono::milliseconds(ConnectWaitMs)) == std::future_status::ready;
    // get() would block on an unsettled future. After a timeout ec therefore reads as success,
    // which is why inTime is tested next to it below.
    const error_code ec = inTime ? future.get() : error_code();
    if (!inTime || ec) {
        // Cancelling the lookup and closing the socket ends whichever step is still pending, so
        // its handler finishes and lets go of the State.
        asio::post(Internal::IoContext(), [state = state_] {
            state->resolver.cancel();
            state->tcp->Internals()->Close();
        });
        if (!inTime) return FailedWith(std::make_exception_ptr(TimeoutError("Timeout to connect to host.")));
        return FailedWith(
            std::make_exception_ptr(std::system_error(ec.value(), std::system_category(), ec.message())));
    }

    // The order matters: the flag is set and the owner told before the first read is posted, so no
    // data arrives ahead of the connected callback.
    state_->isConnected = true;
    if (auto onConnected = state_->Get(state_->onConnected)) onConnected();
    asio::post(Internal::IoContext(), [state = state_] {
        // Tested again because the connection may have been closed in the connected callback or
        // before this ran.
        if (state->isConnected) state->Read();
    });
    return Finished();
}

void TcpProtocol::CloseConnection() { state_->Close(); }

Engine::Task<void> TcpProtocol::WriteAsync(std::vector<uint8_t> bytes) {
    return state_->rtcClient->WriteAsync(std::move(bytes));
}

std::shared_ptr<IBrenvoRtcConnection> CreateRtcConnection::CreateConnection(Enums::RtcConnectionTypes type,
                                                                            const std::string& address,
                                                                            int port) {
    // A value outside the enum matches no case and also reaches the throw, which is why the
    // message gives the number.
    switch (type) {
        case Enums::RtcConnectionTypes::Tcp:
            return std::make_shared<TcpProtocol>(address, port);
        case Enums::RtcConnectionTypes::Udp:
        case Enums::RtcConnectionTypes::Websocket:
            break;
    }
    throw InvalidEnumArgumentError("connectionType: no transport for the connection type " +
                                   std::to_string(static_cast<int32_t>(type)));
}

}  // namespace BrenvoRtc::Protocols
