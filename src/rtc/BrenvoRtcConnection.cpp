/*
 * Keeps the process's single server connection and an optional UDP stream beside it. Transport
 * callbacks arrive on the I/O thread and only post steps through a Handoff; the steps run on the
 * main thread, where connection state is changed and events are raised. Received bytes go from
 * OnChunk through the packet splitter to DispatchPacket, which picks a trigger or the general
 * packet event. Each transport carries a serial, so steps queued by an earlier one are dropped.
 * The UDP socket is opened, used and closed by work posted to the I/O thread.
 */
#include "rtc/BrenvoRtcConnection.h"

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>
#include <future>
#include <system_error>
#include <utility>

#include "engine/Dispatcher.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "rtc/Errors.h"
#include "rtc/Internal/HttpClient.h"
#include "rtc/Internal/IoThread.h"
#include "rtc/Protocols/CreateRtcConnection.h"

namespace BrenvoRtc {

namespace asio = boost::asio;
using boost::system::error_code;
using BrenvoRTC::Clients::RtcClient;
using BrenvoRTC::Models::PacketModel;

namespace {

// Set by the constructor and cleared by OnDestroy or the destructor, whichever comes first, and
// only if it still points to that object.
BrenvoRtcConnection* instance = nullptr;

// The co_return is never reached, but it makes this function a coroutine, so the error is raised
// in the task's body and not in a plain call.
Engine::Task<void> FailedWith(std::exception_ptr error) {
    std::rethrow_exception(error);
    co_return;
}

// The bool carries no news: a failed send arrives as an exception from the await.
Engine::Task<void> AwaitSend(Engine::Completion<bool> done) { co_await done; }

std::system_error SocketError(const error_code& ec) {
    return std::system_error(ec.value(), std::system_category(), ec.message());
}

const std::vector<uint8_t> Pong{'p', 'o', 'n', 'g'};

}  // namespace

// The UDP socket of the stream protocol; it lives on the I/O thread.
struct BrenvoRtcConnection::UdpStream : std::enable_shared_from_this<BrenvoRtcConnection::UdpStream> {
    UdpStream() : socket(Internal::IoContext()) {}

    // Each completion starts the next receive, and the captured shared_ptr keeps the stream alive
    // while one is pending. The datagram is copied out before receiving restarts, because the next
    // one is written into the same buffer.
    void Receive() {
        socket.async_receive(asio::buffer(buffer), [self = shared_from_this()](const error_code& ec,
                                                                               size_t n) {
            // Ends the loop after Close: without a new receive nothing here holds the stream any
            // longer.
            if (self->closed || !self->socket.is_open() || ec == asio::error::operation_aborted) return;
            std::vector<uint8_t> datagram;
            if (!ec)
                datagram.assign(self->buffer.begin(), self->buffer.begin() + static_cast<std::ptrdiff_t>(n));
            // A refused datagram (no one at the port yet) does not end receiving.
            self->Receive();
            if (!ec && self->onDatagram) self->onDatagram(std::move(datagram));
        });
    }

    // Runs on the I/O thread. The flag is set first, so a completion already queued with data
    // stops as well. The error_code form keeps a failed close from throwing there.
    void Close() {
        closed = true;
        error_code ec;
        socket.close(ec);
    }

    asio::ip::udp::socket socket;
    // Large enough for any UDP datagram, whose length field ends at 65535, so none is cut off.
    std::array<uint8_t, 65536> buffer{};
    std::function<void(std::vector<uint8_t>)> onDatagram;  // set before receiving starts
    bool closed = false;
};

// What an I/O-thread callback holds instead of the connection: the main-thread queue and a weak reference
// to the connection. Both are copied by value when the callback is made on the main thread; Post only
// copies them again and queues the step, which finds the connection (or nothing) on the main thread.
struct BrenvoRtcConnection::Handoff {
    Engine::Dispatcher* dispatcher;
    std::weak_ptr<BrenvoRtcConnection* const> owner;

    template <typename Step>
    void Post(Step step) const {
        dispatcher->Post([owner = owner, step = std::move(step)]() mutable {
            if (const auto self = owner.lock()) step(**self);
        });
    }
    // The step runs only while the transport with this serial is still the connection's.
    template <typename Step>
    void PostForTransport(uint64_t serial, Step step) const {
        // The serial is compared when the step runs, not when it is posted. If transport 1 queues
        // a chunk, is closed and transport 2 takes over, the chunk still carries 1 and is dropped
        // before it can reach the new stream's splitter.
        Post([serial, step = std::move(step)](BrenvoRtcConnection& connection) mutable {
            if (connection.transportSerial_ == serial) step(connection);
        });
    }
};

BrenvoRtcConnection::Handoff BrenvoRtcConnection::MakeHandoff() const { return Handoff{_dispatcher, life_}; }

BrenvoRtcConnection* BrenvoRtcConnection::Instance() { return instance; }

// Reuses a live holder object of the expected name, passing over destroyed ones the search may
// still return. A new holder is kept across scene loads so that the connection outlives a scene
// change. AddComponent runs the constructor, which sets `instance`.
BrenvoRtcConnection* BrenvoRtcConnection::CreateConnection() {
    if (instance)
        throw InvalidOperationError("BrenvoRtcConnection class was created. Get Instance and use it.");
    auto& runtime = Engine::Runtime::Current();
    Engine::Object* holder = nullptr;
    for (Engine::Object* candidate : runtime.FindAllByName(MainObjectName))
        if (!candidate->IsDestroyed()) {
            holder = candidate;
            break;
        }
    if (!holder) {
        holder = runtime.CreateObject(MainObjectName);
        runtime.DontDestroyOnLoad(holder);
    }
    return holder->AddComponent<BrenvoRtcConnection>();
}

BrenvoRtcConnection* BrenvoRtcConnection::GetOrCreateConnection() {
    return instance ? instance : CreateConnection();
}

BrenvoRtcConnection::BrenvoRtcConnection() : _dispatcher(&Engine::Dispatcher::Main()) {
    instance = this;
    // Packets with an issue in this table are handled here and do not reach OnGetPacket. An entry
    // added for another issue therefore takes those packets away from that event's listeners.
    _triggers[Enums::Issues::MyId] = [this](const std::shared_ptr<RtcClient>&, const PacketModel& packet) {
        OnMyId(packet);
    };
    _triggers[Enums::Issues::NewSubscriber] = [this](const std::shared_ptr<RtcClient>&,
                                                     const PacketModel& packet) {
        OnNewSubscriber.Invoke(
            packet.Id, packet.Content.IsString() ? std::optional(packet.Content.AsString()) : std::nullopt);
    };
    _triggers[Enums::Issues::SubscriberLeaveChannel] = [this](const std::shared_ptr<RtcClient>&,
                                                              const PacketModel& packet) {
        OnSubscriberLeave.Invoke(
            packet.Id, packet.Content.IsString() ? std::optional(packet.Content.AsString()) : std::nullopt);
    };
}

BrenvoRtcConnection::~BrenvoRtcConnection() {
    // Released before anything else, so steps still queued on the main thread no longer find this
    // object. The two closes do nothing if OnDestroy already ran them.
    life_.reset();
    CloseConnection();
    CloseStreamProtocol();
    if (instance == this) instance = nullptr;
}

void BrenvoRtcConnection::OnDestroy() {
    CloseConnection();
    CloseStreamProtocol();
    if (instance == this) instance = nullptr;
}

bool BrenvoRtcConnection::IsConnected() const { return _connection && _connection->IsConnected(); }

std::optional<BrenvoRtcConnection::Clock::time_point> BrenvoRtcConnection::ServerTime() const {
    if (!serverClockOffset_) return std::nullopt;
    return Clock::now() + *serverClockOffset_;
}

// Stores the distance between the clocks, not the time itself. If the server says 12:00:05 while
// the local clock shows 12:00:00, the offset is +5 s, and ServerTime at local 12:01:00 gives
// 12:01:05. A later change of the local clock shifts the answer until the next record.
void BrenvoRtcConnection::RecordServerTime(Clock::time_point serverNow) {
    serverClockOffset_ = serverNow - Clock::now();
}

// Both a call while connected and a failure to create the transport are reported through the
// returned task, so callers handle one kind of error. The handlers are set before the transport
// starts, so no early event is missed.
Engine::Task<void> BrenvoRtcConnection::ConnectAsync() {
    if (IsConnected())
        return FailedWith(
            std::make_exception_ptr(InvalidOperationError("you are already connected to server.")));
    try {
        _connection = Protocols::CreateRtcConnection::CreateConnection(connectionType, address, port);
    } catch (...) {
        return FailedWith(std::current_exception());
    }
    // Taken from a counter that only grows, so a reconnect never reuses the serial of a transport
    // whose steps may still be queued.
    const uint64_t serial = transportSerial_ = ++lastTransportSerial_;
    const Handoff handoff = MakeHandoff();
    // These run on the I/O thread (or, for a connect or close made here, on this thread): they only post.
    _connection->SetOnConnectedToServer([handoff, serial] {
        handoff.PostForTransport(serial, [](BrenvoRtcConnection& self) {
            self._receivedPacketAsString.Reset();
            self.lastHeard_ = std::chrono::steady_clock::now();
        });
    });
    _connection->SetOnDisconnectedFromServer([handoff, serial] {
        handoff.PostForTransport(serial, [](BrenvoRtcConnection& self) { self.OnDisconnectionStep(); });
    });
    _connection->SetOnReceiveData(
        [handoff, serial](std::shared_ptr<RtcClient> client, std::vector<uint8_t> bytes) {
            handoff.PostForTransport(serial, [client = std::move(client), bytes = std::move(bytes)](
                                                 BrenvoRtcConnection& self) { self.OnChunk(client, bytes); });
        });
    _connection->SetOnClientGotError([handoff, serial](std::exception_ptr error) {
        handoff.PostForTransport(serial,
                                 [error](BrenvoRtcConnection& self) { self.OnGetError.Invoke(error); });
    });
    return _connection->ConnectAsync();
}

// Any bytes count as a sign of life, even a probe or part of a packet. One chunk may complete
// several packets, and each is dispatched before Feed returns. A probe is answered on the client
// it came from.
void BrenvoRtcConnection::OnChunk(const std::shared_ptr<RtcClient>& client,
                                  const std::vector<uint8_t>& bytes) {
    lastHeard_ = std::chrono::steady_clock::now();
    const auto kind = _receivedPacketAsString.Feed(
        std::span<const uint8_t>(bytes), [&](std::string_view piece) { DispatchPacket(client, piece); });
    if (kind == PacketSplitter::ChunkKind::Probe) {
        // The write starts at once; nobody needs to wait for it.
        auto write = client->WriteAsync(Pong);
        (void)write;
    }
}

void BrenvoRtcConnection::DispatchPacket(const std::shared_ptr<RtcClient>& client, std::string_view text) {
    std::optional<PacketModel> packet;
    // Only the parsing is guarded: a bad packet is logged and dropped, and the rest of the chunk
    // goes on. Exceptions from triggers and listeners pass through to the caller.
    try {
        packet = PacketModel::CreatePacketModel(text);
    } catch (const std::exception&) {
        Engine::Log::Error("can't serialize packet.");
        return;
    }
    if (!packet) return;
    const auto trigger = _triggers.find(packet->IssueAsEnum());
    if (trigger != _triggers.end()) {
        trigger->second(client, *packet);
        return;
    }
    OnGetPacket.Invoke(*packet);
}

// An id from any sender but the server, or from none, is refused before id_ changes. The id is
// stored before the event, so listeners can already read it.
void BrenvoRtcConnection::OnMyId(const PacketModel& packet) {
    if (!(packet.Id && *packet.Id == PacketModel::ServerId))
        throw InvalidDataError("Getting id from another source.");
    id_ = packet.Content.IsString() ? std::optional(packet.Content.AsString()) : std::nullopt;
    OnConnectedToServer.Invoke();
}

void BrenvoRtcConnection::CloseConnection() {
    if (!_connection) return;
    // The handlers are taken off before closing, so a close asked for here does not report itself
    // as a lost connection. OnDisconnectedFromServer comes only from OnDisconnectionStep.
    _connection->SetOnConnectedToServer(nullptr);
    _connection->SetOnDisconnectedFromServer(nullptr);
    _connection->SetOnReceiveData(nullptr);
    _connection->SetOnClientGotError(nullptr);
    try {
        _connection->CloseConnection();
    } catch (...) {
        // not connected, or the socket would not close: the transport is dropped either way
    }
    _connection.reset();
    // Steps already queued by the closed transport no longer match and are dropped.
    transportSerial_ = 0;
}

// Watches for a server that goes quiet without closing the stream. With a silenceLimit of 15 s and
// the last bytes at 10:00:00, an update at 10:00:14 does nothing and one at 10:00:15 drops the
// connection. A limit of zero or less turns the watch off, and an unset lastHeard_ means it has
// not started yet.
void BrenvoRtcConnection::Update() {
    if (silenceLimit.count() <= 0 || !IsConnected() || lastHeard_ == std::chrono::steady_clock::time_point{})
        return;
    if (std::chrono::steady_clock::now() - lastHeard_ < silenceLimit) return;
    Engine::Log::Warning("[BrenvoRtc] the server fell silent; the stream is taken for lost.");
    OnDisconnectionStep();
}

// The transport is gone before the event is raised, so a listener sees IsConnected as false and
// may call ConnectAsync at once. If the silence watch and the transport both report the same loss,
// the close has reset the serial and the second report is dropped.
void BrenvoRtcConnection::OnDisconnectionStep() {
    lastHeard_ = {};
    CloseConnection();
    OnDisconnectedFromServer.Invoke();
}

// Blocks the calling thread for up to 2 seconds while the I/O thread opens the socket, so it must
// not be called from that thread. The address has to be a numeric IP; a host name is refused, as
// nothing is looked up here.
void BrenvoRtcConnection::ConnectToStreamProtocol() {
    if (isConnectedStreamServer_) throw InvalidOperationError("you are already connected to stream server");
    error_code ec;
    const auto ip = asio::ip::make_address(address, ec);
    if (ec) throw std::invalid_argument("the stream protocol needs an IP address: " + address);
    const asio::ip::udp::endpoint server(ip, static_cast<uint16_t>(streamProtocolPort));

    auto udp = std::make_shared<UdpStream>();
    // The stream is held weakly because it owns this callback, and a strong pointer would keep it
    // alive for ever. The comparison with _udpClient drops datagrams queued by a stream that has
    // since been closed or replaced.
    udp->onDatagram = [handoff = MakeHandoff(),
                       stream = std::weak_ptr<UdpStream>(udp)](std::vector<uint8_t> datagram) {
        handoff.Post([stream, datagram = std::move(datagram)](BrenvoRtcConnection& self) {
            const auto current = stream.lock();
            if (!current || self._udpClient != current) return;
            self.OnStreamProtocolReceivedData.Invoke(datagram);
        });
    };
    // Shared with the posted work, which may run after the wait below has given up and this
    // function has left.
    auto opened = std::make_shared<std::promise<error_code>>();
    auto future = opened->get_future();
    asio::post(Internal::IoContext(), [udp, server, opened] {
        error_code openEc;
        udp->socket.open(server.protocol(), openEc);
        // Connecting a UDP socket only fixes its peer and sends nothing, so success does not show
        // that a server is listening.
        if (!openEc) udp->socket.connect(server, openEc);
        if (!openEc) udp->Receive();
        opened->set_value(openEc);
    });
    if (future.wait_for(std::chrono::seconds(2)) != std::future_status::ready)
        throw std::runtime_error("the stream protocol socket did not open");
    if (const auto openEc = future.get()) throw SocketError(openEc);
    // Stored only once the socket is open, so a failed attempt leaves the object unconnected and
    // the call can be repeated.
    _udpClient = std::move(udp);
    isConnectedStreamServer_ = true;
}

// Does not block, and reports a missing connection and a failed send alike through the task. The
// bytes sit in a shared buffer held by the completion handler, because async_send does not copy
// them and they must last until it finishes.
Engine::Task<void> BrenvoRtcConnection::WriteOnStreamProtocolAsync(std::vector<uint8_t> bytes) {
    if (!isConnectedStreamServer_)
        return FailedWith(
            std::make_exception_ptr(InvalidOperationError("you have not any connection to stream protocol")));
    Engine::Completion<bool> done;
    auto shared = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    asio::post(Internal::IoContext(), [udp = _udpClient, shared, done]() mutable {
        udp->socket.async_send(asio::buffer(*shared), [shared, done](const error_code& ec, size_t) mutable {
            if (ec)
                done.Fail(std::make_exception_ptr(SocketError(ec)));
            else
                done.Complete(true);
        });
    });
    return AwaitSend(done);
}

// The blocking form: it waits up to 2 seconds and throws its errors directly. The promise and the
// bytes are shared, so a send that completes after the timeout still finds both. Success means the
// system took the datagram, not that it arrived.
void BrenvoRtcConnection::WriteOnStreamProtocol(std::vector<uint8_t> bytes) {
    if (!isConnectedStreamServer_)
        throw InvalidOperationError("you have not any connection to stream protocol");
    auto sent = std::make_shared<std::promise<error_code>>();
    auto future = sent->get_future();
    auto shared = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    asio::post(Internal::IoContext(), [udp = _udpClient, shared, sent] {
        udp->socket.async_send(asio::buffer(*shared),
                               [shared, sent](const error_code& ec, size_t) { sent->set_value(ec); });
    });
    if (future.wait_for(std::chrono::seconds(2)) != std::future_status::ready)
        throw std::runtime_error("the datagram could not be sent");
    if (const auto ec = future.get()) throw SocketError(ec);
}

void BrenvoRtcConnection::CloseStreamProtocol() {
    if (!isConnectedStreamServer_) return;
    // The posted step holds its own pointer, so the stream lives until it is closed on the I/O
    // thread, although _udpClient is released here at once.
    asio::post(Internal::IoContext(), [udp = _udpClient] { udp->Close(); });
    _udpClient.reset();
    isConnectedStreamServer_ = false;
}

}  // namespace BrenvoRtc
