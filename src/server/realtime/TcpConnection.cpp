#include "server/realtime/TcpConnection.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <cerrno>
#include <utility>

#include "server/realtime/Packet.h"

namespace BrenvoServer {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

constexpr char Pong[] = "pong";
constexpr size_t PongLength = 4;
// Bounds the iovec array on the stack; a longer queue takes further rounds of the loop.
constexpr size_t MaxBuffersPerWrite = 64;

// Clients recognise a probe only when a read returns exactly "ping"; one written soon after a packet could
// share a read with it. So a probe goes out only after the stream has been quiet a while, and packets wait
// while it is out.
constexpr std::chrono::milliseconds QuietBeforePing{250};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

void PendingWrites::push_front(Wire wire) {
    if (head_ > 0) {
        items_[--head_] = std::move(wire);
    } else {
        items_.insert(items_.begin(), std::move(wire));
    }
}

void PendingWrites::pop_front() {
    items_[head_++].reset();
    if (head_ == items_.size()) {
        clear();
    } else if (head_ >= 32 && head_ * 2 >= items_.size()) {
        // A reader that never quite catches up would otherwise grow the vector by a slot a packet.
        items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
}

void PendingWrites::clear() {
    items_.clear();
    head_ = 0;
    if (items_.capacity() > 16) items_.shrink_to_fit();  // a burst's slots go back once it is written
}

TcpConnection::TcpConnection(asio::ip::tcp::socket socket, std::string id, StreamSettings settings,
                             ClosedHandler onClosed)
    : socket_(std::move(socket)),
      fd_(socket_.native_handle()),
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
        {
            std::lock_guard lock(self->mutex_);
            if (self->closed_) return;
            // The id packet goes first even if a packet was pushed before the stream started.
            auto idPacket = std::make_shared<const std::string>(
                Packet(Packet::ServerId, Issues::MyId, self->id_).ToWire());
            self->queuedBytes_ += idPacket->size();
            // Pushing in front is sound only because nothing is written while started_ is false,
            // so no entry can be half sent.
            self->queue_.push_front(std::move(idPacket));
            self->started_ = true;
            const auto now = Clock::now();
            // Counts as a probe just sent, so the first real one comes a full interval after the
            // start.
            self->pingSentAt_ = now;
            self->lastWriteDone_ = now;
            self->FlushLocked();
        }
        self->Read();
        self->ArmKeepAlive();
    });
}

void TcpConnection::Push(std::shared_ptr<const std::string> wire) {
    if (!wire || wire->empty()) return;
    std::lock_guard lock(mutex_);
    if (closed_ || broken_) return;
    queuedBytes_ += wire->size();
    queue_.push_back(std::move(wire));
    // The limit covers the new text too, so a single packet larger than the limit also ends the
    // connection.
    if (queuedBytes_ > settings_.writeQueueBytes) {
        BreakLocked();  // a reader this slow would only fall further behind
        return;
    }
    if (WriteBatch* batch = WriteBatch::Current()) {
        // The flag registers the connection once per batch, however many packets are pushed under
        // it.
        if (!deferred_) {
            deferred_ = true;
            batch->Defer(shared_from_this());
        }
        return;
    }
    FlushLocked();
}

void TcpConnection::Flush() {
    std::lock_guard lock(mutex_);
    // Reset under the lock before writing, so that a later push under a new batch registers again.
    deferred_ = false;
    FlushLocked();
}

void TcpConnection::Close() {
    asio::post(strand_, [self = shared_from_this()] { self->DoClose(); });
}

void TcpConnection::DoClose() {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        closed_ = true;
        error_code ec;
        // Closing under the mutex keeps a pushing thread from writing to a descriptor number the
        // system may already have given to another socket.
        socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
        socket_.close(ec);
        queue_.clear();
        queuedBytes_ = 0;
    }
    keepAlive_.cancel();
    // Called with the mutex released, so a handler that pushes to this connection meets closed_
    // instead of a deadlock.
    if (onClosed_) onClosed_(id_);
}

void TcpConnection::BreakLocked() {
    broken_ = true;
    queue_.clear();
    queuedBytes_ = 0;
    // Posted because the caller holds the mutex, which DoClose takes itself, and may be on any
    // thread. Until it runs, broken_ turns further pushes away.
    asio::post(strand_, [self = shared_from_this()] { self->DoClose(); });
}

void TcpConnection::FlushLocked() {
    if (closed_ || broken_ || !started_ || writing_ || awaitingPong_) return;
    while (!queue_.empty()) {
        // A probe goes out alone; packets go out together, as many as one call takes.
        const size_t count = pingQueued_ ? 1 : std::min(queue_.size(), MaxBuffersPerWrite);
        iovec parts[MaxBuffersPerWrite];
        size_t offered = 0;
        for (size_t i = 0; i < count; ++i) {
            const std::string& text = queue_[i];
            const size_t skip = i == 0 ? frontSent_ : 0;
            parts[i].iov_base = const_cast<char*>(text.data() + skip);
            parts[i].iov_len = text.size() - skip;
            offered += parts[i].iov_len;
        }
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = count;
        const ssize_t sent = ::sendmsg(fd_, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            BreakLocked();
            return;
        }
        auto left = static_cast<size_t>(sent);
        queuedBytes_ -= left;
        while (left > 0) {
            const size_t rest = queue_.front().size() - frontSent_;
            if (left < rest) {
                frontSent_ += left;
                break;
            }
            left -= rest;
            frontSent_ = 0;
            queue_.pop_front();
            if (pingQueued_) {
                pingQueued_ = false;
                awaitingPong_ = true;
                lastWriteDone_ = Clock::now();
                return;
            }
        }
        if (static_cast<size_t>(sent) < offered) break;  // the socket is full
    }
    if (queue_.empty()) {
        lastWriteDone_ = Clock::now();
        return;
    }
    writing_ = true;
    writeStartedAt_ = Clock::now();
    asio::dispatch(strand_, [self = shared_from_this()] { self->AwaitWritable(); });
}

void TcpConnection::AwaitWritable() {
    socket_.async_wait(asio::socket_base::wait_write,
                       asio::bind_executor(strand_, [self = shared_from_this()](error_code ec) {
                           {
                               std::lock_guard lock(self->mutex_);
                               self->writing_ = false;
                               if (self->closed_) return;
                               if (!ec) {
                                   self->FlushLocked();
                                   return;
                               }
                           }
                           // Reached only on a failed wait, after the inner scope has released the
                           // mutex that DoClose needs.
                           self->DoClose();
                       }));
}

void TcpConnection::Read() {
    socket_.async_read_some(
        asio::buffer(readBuffer_),
        asio::bind_executor(strand_, [self = shared_from_this()](error_code ec, size_t n) {
            if (ec || !self->Consume(self->readBuffer_, n)) {
                self->DoClose();
                return;
            }
            self->Read();
        }));
}

// The match position survives between reads, so "po" and "ng" in two reads make one pong. "po ng"
// breaks the protocol, since blanks are skipped only between answers.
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
    if (gotPong) {
        std::lock_guard lock(mutex_);
        // A pong nobody asked for is accepted and changes nothing.
        if (awaitingPong_) {
            awaitingPong_ = false;
            FlushLocked();
        }
    }
    return true;
}

void TcpConnection::ArmKeepAlive() {
    // Tick often enough that a time-out is noticed within a fraction of itself.
    auto tick = std::min(settings_.pingInterval, settings_.pingTimeout / 4);
    tick = std::max(tick, std::chrono::milliseconds(5));
    // Ticks fall on a common grid, so the ticks of many connections are served in one wake-up of the
    // I/O thread instead of one each.
    const auto grain =
        std::clamp<Clock::duration>(tick / 16, std::chrono::milliseconds(1), std::chrono::milliseconds(50));
    const auto due = (Clock::now() + tick).time_since_epoch();
    // Rounds up to the next grid point. With the default settings the tick is 3750 ms and the
    // grain 50 ms, so a due time of 3760 ms becomes 3800.
    keepAlive_.expires_at(Clock::time_point((due / grain + 1) * grain));
    keepAlive_.async_wait(asio::bind_executor(strand_, [self = shared_from_this()](error_code ec) {
        // Cancelling the timer in DoClose ends up here and stops the cycle.
        if (ec) return;
        if (!self->OnKeepAlive()) {
            self->DoClose();
            return;
        }
        self->ArmKeepAlive();
    }));
}

bool TcpConnection::OnKeepAlive() {
    static const auto ping = std::make_shared<const std::string>("ping");
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    if (awaitingPong_ && now - pingSentAt_ >= settings_.pingTimeout) return false;  // stopped answering
    if (writing_ && now - writeStartedAt_ >= settings_.pingTimeout) return false;   // stopped reading
    // A probe needs an idle, empty stream, which makes it the queue's front as pingQueued_
    // requires. The quiet time is 250 ms by default, and half the interval when that is shorter:
    // 50 ms for an interval of 100.
    if (!broken_ && !awaitingPong_ && !writing_ && queue_.empty() &&
        now - pingSentAt_ >= settings_.pingInterval &&
        now - lastWriteDone_ >=
            std::min<std::chrono::milliseconds>(QuietBeforePing, settings_.pingInterval / 2)) {
        pingSentAt_ = now;
        pingQueued_ = true;
        // Counted like any packet, because FlushLocked subtracts every byte it sends.
        queuedBytes_ += ping->size();
        queue_.push_back(ping);
        FlushLocked();
    }
    return true;
}

}  // namespace BrenvoServer
