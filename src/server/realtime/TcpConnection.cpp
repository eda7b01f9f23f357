#include "server/realtime/TcpConnection.h"

#include <algorithm>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <utility>
#include <vector>

#include "server/realtime/Packet.h"

namespace BrenvoServer {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

constexpr char Pong[] = "pong";
constexpr size_t PongLength = 4;
constexpr size_t MaxBuffersPerWrite = 64;

// Clients recognise a probe only when a read returns exactly "ping"; one written soon after a packet could
// share a read with it. So a probe goes out only after the stream has been quiet a while, and packets wait
// while it is out.
constexpr std::chrono::milliseconds QuietBeforePing{250};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

TcpConnection::TcpConnection(asio::ip::tcp::socket socket, std::string id, StreamSettings settings,
                             ClosedHandler onClosed)
    : socket_(std::move(socket)),
      strand_(asio::make_strand(socket_.get_executor())),
      keepAlive_(strand_),
      settings_(settings),
      id_(std::move(id)),
      onClosed_(std::move(onClosed)) {
    error_code ec;
    socket_.set_option(asio::ip::tcp::no_delay(true), ec);
}

TcpConnection::~TcpConnection() = default;

void TcpConnection::Start() {
    asio::post(strand_, [self = shared_from_this()] {
        if (self->closed_) return;
        // The id packet goes first even if a packet was pushed before the stream started.
        auto idPacket =
            std::make_shared<const std::string>(Packet(Packet::ServerId, Issues::MyId, self->id_).ToWire());
        self->queuedBytes_ += idPacket->size();
        self->queue_.push_front(std::move(idPacket));
        const auto now = Clock::now();
        self->pingSentAt_ = now;
        self->lastWriteDone_ = now;
        self->Read();
        self->ArmKeepAlive();
        self->Pump();
    });
}

void TcpConnection::Push(std::shared_ptr<const std::string> wire) {
    if (!wire || wire->empty()) return;
    asio::post(strand_, [self = shared_from_this(), wire = std::move(wire)]() mutable {
        if (self->closed_) return;
        self->queuedBytes_ += wire->size();
        self->queue_.push_back(std::move(wire));
        if (self->queuedBytes_ > self->settings_.writeQueueBytes) {
            self->DoClose();  // a reader this slow would only fall further behind
            return;
        }
        self->Pump();
    });
}

void TcpConnection::Close() {
    asio::post(strand_, [self = shared_from_this()] { self->DoClose(); });
}

void TcpConnection::DoClose() {
    if (closed_) return;
    closed_ = true;
    error_code ec;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    keepAlive_.cancel();
    queue_.clear();
    queuedBytes_ = 0;
    if (onClosed_) onClosed_(id_);
}

void TcpConnection::Read() {
    socket_.async_read_some(
        asio::buffer(readBuffer_),
        asio::bind_executor(strand_, [self = shared_from_this()](error_code ec, size_t n) {
            if (self->closed_) return;
            if (ec || !self->Consume(self->readBuffer_, n)) {
                self->DoClose();
                return;
            }
            self->Read();
        }));
}

bool TcpConnection::Consume(const char* data, size_t size) {
    bool gotPong = false;
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        // Blanks between answers are tolerated so that a person typing "pong" into a terminal is understood.
        if (pongMatched_ == 0 && IsBlank(c)) continue;
        if (c != Pong[pongMatched_]) return false;
        if (++pongMatched_ == PongLength) {
            pongMatched_ = 0;
            gotPong = true;
        }
    }
    if (gotPong && awaitingPong_) {
        awaitingPong_ = false;
        Pump();
    }
    return true;
}

void TcpConnection::Pump() {
    if (closed_ || writing_ || awaitingPong_ || queue_.empty()) return;
    std::vector<asio::const_buffer> buffers;
    const size_t count = std::min(queue_.size(), MaxBuffersPerWrite);
    buffers.reserve(count);
    for (size_t i = 0; i < count; ++i) buffers.push_back(asio::buffer(*queue_[i]));
    writing_ = true;
    inFlight_ = count;
    writeStartedAt_ = Clock::now();
    asio::async_write(socket_, buffers,
                      asio::bind_executor(strand_, [self = shared_from_this()](error_code ec, size_t) {
                          self->writing_ = false;
                          if (self->closed_) return;
                          if (ec) {
                              self->DoClose();
                              return;
                          }
                          for (size_t i = 0; i < self->inFlight_; ++i) {
                              self->queuedBytes_ -= self->queue_.front()->size();
                              self->queue_.pop_front();
                          }
                          self->inFlight_ = 0;
                          self->lastWriteDone_ = Clock::now();
                          self->Pump();
                      }));
}

void TcpConnection::WritePing() {
    static const std::string ping = "ping";
    writing_ = true;
    awaitingPong_ = true;
    inFlight_ = 0;
    pingSentAt_ = writeStartedAt_ = Clock::now();
    asio::async_write(socket_, asio::buffer(ping),
                      asio::bind_executor(strand_, [self = shared_from_this()](error_code ec, size_t) {
                          self->writing_ = false;
                          if (self->closed_) return;
                          if (ec) {
                              self->DoClose();
                              return;
                          }
                          self->lastWriteDone_ = Clock::now();
                          self->Pump();  // the pong may already be in
                      }));
}

void TcpConnection::ArmKeepAlive() {
    // Tick often enough that a time-out is noticed within a fraction of itself.
    auto tick = std::min(settings_.pingInterval, settings_.pingTimeout / 4);
    tick = std::max(tick, std::chrono::milliseconds(5));
    keepAlive_.expires_after(tick);
    keepAlive_.async_wait(asio::bind_executor(strand_, [self = shared_from_this()](error_code ec) {
        if (ec || self->closed_) return;
        self->OnKeepAlive();
        if (!self->closed_) self->ArmKeepAlive();
    }));
}

void TcpConnection::OnKeepAlive() {
    const auto now = Clock::now();
    if (awaitingPong_ && now - pingSentAt_ >= settings_.pingTimeout) {
        DoClose();  // stopped answering
        return;
    }
    if (writing_ && now - writeStartedAt_ >= settings_.pingTimeout) {
        DoClose();  // stopped reading
        return;
    }
    if (!awaitingPong_ && !writing_ && queue_.empty() && now - pingSentAt_ >= settings_.pingInterval &&
        now - lastWriteDone_ >=
            std::min<std::chrono::milliseconds>(QuietBeforePing, settings_.pingInterval / 2))
        WritePing();
}

}  // namespace BrenvoServer
