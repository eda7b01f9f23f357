#include "server/net/HttpServer.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "server/net/AddressText.h"
#include "server/net/ConnectionGate.h"
#include "server/net/IoSpread.h"
#include "server/net/Metrics.h"

namespace BrenvoServer {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string PeerAddress(const tcp::socket& socket) {
    boost::system::error_code ec;
    const auto endpoint = socket.remote_endpoint(ec);
    if (ec) return {};
    return AddressText(endpoint.address());
}

}  // namespace

std::string_view HttpRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (EqualsNoCase(key, name)) return value;
    return {};
}

bool HttpRequest::HasHeader(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (EqualsNoCase(key, name)) return true;
    return false;
}

std::optional<std::string> BearerToken(const HttpRequest& request) {
    if (!request.HasHeader("Authorization")) return std::nullopt;
    std::string_view header = request.Header("Authorization");
    if (header.size() < 7 || !EqualsNoCase(header.substr(0, 7), "Bearer ")) return std::nullopt;
    header.remove_prefix(7);
    while (!header.empty() && header.front() == ' ') header.remove_prefix(1);
    while (!header.empty() && header.back() == ' ') header.remove_suffix(1);
    return std::string(header);
}

class HttpServer::Workers {
public:
    struct Pool {
        explicit Pool(int threads) : pool(static_cast<std::size_t>(threads > 0 ? threads : 1)) {}
        asio::thread_pool pool;
        size_t capacity = SIZE_MAX;  // running plus waiting requests it takes
        std::atomic<size_t> taken{0};
    };
    explicit Workers(const HttpLimits& limits) {
        pools.push_back(std::make_unique<Pool>(limits.handlerThreads));
        for (const auto& lane : limits.lanes) {
            pools.push_back(std::make_unique<Pool>(lane.threads));
            pools.back()->capacity =
                static_cast<size_t>(lane.threads > 0 ? lane.threads : 1) + lane.maxWaiting;
        }
    }
    ~Workers() {
        for (auto& p : pools) p->pool.stop();
        for (auto& p : pools) p->pool.join();
    }
    std::vector<std::unique_ptr<Pool>> pools;
};

struct HttpServer::State {
    State(asio::io_context& io, const HttpLimits& limits, Workers& workers)
        : io(io), limits(limits), gate(limits.maxConnections, limits.maxConnectionsPerAddress) {
        for (auto& p : workers.pools) pools.push_back(p.get());
    }
    asio::io_context& io;
    std::vector<Workers::Pool*> pools;
    HttpHandler handler;
    std::function<std::optional<HttpResponse>(const HttpRequest&)> front;
    std::shared_ptr<Metrics::HttpRouteMetrics> requests = std::make_shared<Metrics::HttpRouteMetrics>();
    const HttpLimits limits;
    std::function<size_t(const HttpRequest&)> laneOf;
    std::function<std::optional<HttpResponse>(const HttpRequest&, HttpLater&)> quick;
    std::function<HttpResponse(int, std::string_view)> onRefused;
    std::unique_ptr<tcp::acceptor> acceptor;
    ConnectionGate gate;
    std::atomic<bool> stopped{false};

    // The open sessions, for the sweeper that closes those past their deadline: deadlines are a store per
    // phase instead of a timer armed and cancelled for every read and write.
    struct Session;
    std::mutex sessionsMutex;
    std::list<std::weak_ptr<Session>> sessions;
    std::unique_ptr<asio::steady_timer> sweeper;  // on the acceptor's strand

    // The addresses one of whose connections was lately cut for slowness (a request it did not finish in
    // time), with when: they take nobody's place at the cap.
    void NoteSlow(const std::string& address);
    bool RecentlySlow(const std::string& address);
    std::mutex slowMutex;
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> slowAddresses;
};

using Clock = std::chrono::steady_clock;

// One connection's socket, the time by which what it waits for must have come, and what it waits for.
struct HttpServer::State::Session {
    Session(tcp::socket s, std::string from) : socket(std::move(s)), address(std::move(from)) {}
    static constexpr Clock::rep Never = std::numeric_limits<Clock::rep>::max();
    void ExpiresAfter(std::chrono::milliseconds wait) { ExpiresAt(Clock::now() + wait); }
    void ExpiresAt(Clock::time_point when) {
        deadline.store(when.time_since_epoch().count(), std::memory_order_relaxed);
    }
    void ExpiresNever() { deadline.store(Never, std::memory_order_relaxed); }

    enum Phase : int {
        Busy,     // the handler or the answer: nothing asked of the client
        Reading,  // the first request, or a later one begun: the client owes its bytes
        Idle,     // keep-alive, between requests
        Evicted,  // its place was given to a newcomer; it is being closed
    };

    tcp::socket socket;
    const std::string address;
    std::atomic<Clock::rep> deadline{Never};
    std::atomic<int> phase{Busy};
};

void HttpServer::State::NoteSlow(const std::string& address) {
    const auto now = Clock::now();
    std::lock_guard lock(slowMutex);
    if (slowAddresses.size() >= 100000) {
        std::erase_if(slowAddresses,
                      [&](const auto& item) { return now - item.second >= std::chrono::minutes(1); });
        if (slowAddresses.size() >= 100000) slowAddresses.clear();
    }
    slowAddresses[address] = now;
}

bool HttpServer::State::RecentlySlow(const std::string& address) {
    std::lock_guard lock(slowMutex);
    const auto it = slowAddresses.find(address);
    return it != slowAddresses.end() && Clock::now() - it->second < std::chrono::minutes(1);
}

namespace {

using State = HttpServer::State;
using Workers = HttpServer::Workers;
using Session = State::Session;

// Holds a session's place in the sweeper's list while the session runs.
class SessionEntry {
public:
    SessionEntry(State& st, const std::shared_ptr<Session>& session) : st_(st) {
        std::lock_guard lock(st_.sessionsMutex);
        entry_ = st_.sessions.insert(st_.sessions.end(), session);
    }
    ~SessionEntry() {
        std::lock_guard lock(st_.sessionsMutex);
        st_.sessions.erase(entry_);
    }
    SessionEntry(const SessionEntry&) = delete;
    SessionEntry& operator=(const SessionEntry&) = delete;

private:
    State& st_;
    std::list<std::weak_ptr<Session>>::iterator entry_;
};

// How often the sweeper looks: a fraction of the shortest time-out, so a deadline is kept within it.
std::chrono::milliseconds SweepEvery(const HttpLimits& limits) {
    const auto shortest = std::min({limits.headerTimeout, limits.idleTimeout, limits.bodyTimeout});
    return std::clamp(shortest / 4, std::chrono::milliseconds(5), std::chrono::milliseconds(250));
}

// Closes the sessions past their deadline (on their own strands); runs until the server has stopped and
// every session has ended.
void Sweep(const std::shared_ptr<State>& st) {
    const Clock::rep now = Clock::now().time_since_epoch().count();
    bool any = false;
    {
        std::lock_guard lock(st->sessionsMutex);
        any = !st->sessions.empty();
        for (const auto& weak : st->sessions) {
            const auto session = weak.lock();
            if (!session || session->deadline.load(std::memory_order_relaxed) > now) continue;
            asio::post(session->socket.get_executor(), [st, session] {
                if (session->deadline.load(std::memory_order_relaxed) >
                    Clock::now().time_since_epoch().count())
                    return;  // it moved on meanwhile
                if (session->phase.load() == Session::Reading) st->NoteSlow(session->address);
                session->ExpiresNever();
                boost::system::error_code ignored;
                session->socket.close(ignored);
            });
        }
    }
    if (st->stopped && !any) return;
    st->sweeper->expires_after(SweepEvery(st->limits));
    st->sweeper->async_wait([st](boost::system::error_code ec) {
        if (!ec) Sweep(st);
    });
}

// A read stream that holds nothing beyond what the buffer already has: Beast's synchronous parser loop over
// it parses the buffered bytes at once and stops with would_block when it needs more.
struct BufferedOnly {
    beast::error_code next = asio::error::would_block;  // what a read "returns": would_block, then eof
    template <class Buffers>
    size_t read_some(const Buffers&, beast::error_code& ec) {
        ec = next;
        return 0;
    }
    template <class Buffers>
    size_t read_some(const Buffers& buffers) {
        beast::error_code ec;
        read_some(buffers, ec);
        if (ec) throw beast::system_error(ec);
        return 0;
    }
};

using RequestParser = http::request_parser<http::string_body>;

// The pace a body must keep: after a grace (the header time) a minimum rate, and never past the body
// time-out.
struct BodyPace {
    Clock::time_point started;
    std::chrono::milliseconds grace;
    Clock::time_point cap;
    size_t minBytesPerSecond = 1;
    size_t received = 0;
    // The deadline once `n` more bytes have come.
    Clock::time_point Deadline(size_t n) {
        received += n;
        const auto earned = std::chrono::milliseconds(
            static_cast<int64_t>(static_cast<double>(received) * 1000.0 /
                                 static_cast<double>(std::max<size_t>(1, minBytesPerSecond))));
        return std::min(cap, started + grace + earned);
    }
};

// Feeds the parser until it has the header (or the whole request): what is buffered is parsed at once,
// without a trip through the scheduler, and only missing bytes are waited for. With `pace`, each read
// moves the session's deadline by what it brought.
asio::awaitable<void> ReadParsed(Session& session, beast::flat_buffer& buffer, RequestParser& parser,
                                 bool headerOnly, beast::error_code& ec, BodyPace* pace = nullptr) {
    tcp::socket& socket = session.socket;
    BufferedOnly source;
    for (;;) {
        if (headerOnly)
            http::read_header(source, buffer, parser, ec);
        else
            http::read(source, buffer, parser, ec);
        if (ec != asio::error::would_block) co_return;
        const size_t n = co_await socket.async_read_some(buffer.prepare(beast::read_size(buffer, 65536)),
                                                         asio::redirect_error(asio::use_awaitable, ec));
        if (ec == asio::error::eof)
            source.next = ec;  // the parser decides whether the request was complete
        else if (ec)
            co_return;
        else
            buffer.commit(n);
        if (pace && n > 0) session.ExpiresAt(pace->Deadline(n));
    }
}

// Writes a message at once when the socket takes it all (the usual case), else the rest asynchronously: no
// trip through the scheduler for a write that completes at once.
template <class Message>
asio::awaitable<void> WriteMessage(tcp::socket& socket, Message& message, beast::error_code& ec) {
    http::serializer<Message::header_type::is_request::value, typename Message::body_type,
                     typename Message::fields_type>
        serializer(message);
    http::write(socket, serializer, ec);
    if (ec != asio::error::would_block) co_return;
    ec = {};
    co_await http::async_write(socket, serializer, asio::redirect_error(asio::use_awaitable, ec));
}

http::response<http::string_body> ToBeast(const State& st, HttpResponse&& out, unsigned version,
                                          bool keepAlive) {
    http::response<http::string_body> res{static_cast<http::status>(out.status), version};
    res.set(http::field::server, st.limits.serverName);
    for (const auto& [name, value] : out.headers) res.set(name, value);
    res.set(http::field::cache_control, "no-store");
    if (out.status != 204) {
        res.set(http::field::content_type, out.contentType);
        res.body() = std::move(out.body);
    }
    res.keep_alive(keepAlive);
    res.prepare_payload();
    if (out.status == 204) res.erase(http::field::content_length);
    return res;
}

// gcc 12 sees a mismatched operator delete in this coroutine's frame (Asio's own operator new and delete)
// in the ThreadSanitizer build; it is not.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Answers a request refused before the handler, then reads away what the client is still sending so
// that closing the socket does not reset the connection before the answer arrives.
asio::awaitable<void> Refuse(State& st, Session& session, beast::flat_buffer& buffer, int status,
                             std::string_view detail) {
    beast::error_code ec;
    auto res = ToBeast(st, st.onRefused(status, detail), 11, false);
    session.ExpiresAfter(st.limits.bodyTimeout);
    co_await http::async_write(session.socket, res, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    session.socket.shutdown(tcp::socket::shutdown_send, ec);
    buffer.clear();
    session.ExpiresAfter(std::chrono::seconds(2));
    size_t drained = 0;
    std::array<char, 16384> sink;
    while (drained < (16u << 20)) {
        const size_t n = co_await session.socket.async_read_some(
            asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) break;
        drained += n;
    }
}
#pragma GCC diagnostic pop

// A deferred answer: the reply stores it and cancels the signal the session waits on.
struct Later {
    explicit Later(const asio::any_io_executor& executor) : signal(executor) {
        signal.expires_at(std::chrono::steady_clock::time_point::max());
    }
    asio::steady_timer signal;
    std::optional<HttpResponse> answer;
};

// Runs the handler on its pool and gives the pool's place back when done.
asio::awaitable<HttpResponse> RunHandler(std::shared_ptr<State> st, const HttpRequest* request,
                                         Workers::Pool* pool) {
    HttpResponse out;
    try {
        std::optional<HttpResponse> early;
        if (st->front) early = st->front(*request);
        out = early ? std::move(*early) : st->handler(*request);
    } catch (...) {
        out = st->onRefused(500, "internal error");
    }
    pool->taken.fetch_sub(1);
    co_return out;
}

bool IsParseError(const beast::error_code& ec) {
    return ec.category() == http::make_error_code(http::error::bad_method).category();
}

// Waits for the first bytes of the next request, until the session's deadline.
asio::awaitable<bool> AwaitBytes(Session& session, beast::flat_buffer& buffer) {
    if (buffer.size() > 0) co_return true;
    beast::error_code ec;
    const size_t n = co_await session.socket.async_read_some(buffer.prepare(4096),
                                                             asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return false;
    buffer.commit(n);
    co_return true;
}

// `ticket` holds the connection's place under the caps for as long as the session runs.
asio::awaitable<void> RunSession(std::shared_ptr<State> st, std::shared_ptr<Session> session,
                                 [[maybe_unused]] ConnectionGate::Ticket ticket) {
    tcp::socket& socket = session->socket;
    const std::string& remote = session->address;
    const auto accepted = Clock::now();
    {
        // Answers are small and written whole; waiting to coalesce them only adds latency.
        boost::system::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        // Writes are tried at once and only wait when the socket is full.
        socket.non_blocking(true, ignored);
    }
    const SessionEntry entry(*st, session);
    // Registered after Stop went through the sessions: this one ends here (the socket closes with it).
    if (st->stopped) co_return;
    beast::flat_buffer buffer;
    beast::error_code ec;
    for (bool first = true;; first = false) {
        // The first request's headers are due a header time after the accept, however late their first
        // byte; a later request's, the idle time and the header time after the answer before it.
        const auto waitStart = first ? accepted : Clock::now();
        const auto headersDue = waitStart + (first ? st->limits.headerTimeout
                                                   : st->limits.idleTimeout + st->limits.headerTimeout);
        int expected = Session::Busy;
        if (!session->phase.compare_exchange_strong(expected, first ? Session::Reading : Session::Idle))
            break;
        session->ExpiresAt(first ? headersDue : waitStart + st->limits.idleTimeout);
        if (!co_await AwaitBytes(*session, buffer)) break;
        expected = Session::Idle;
        session->phase.compare_exchange_strong(expected, Session::Reading);
        RequestParser parser;
        parser.header_limit(static_cast<std::uint32_t>(st->limits.maxHeaderBytes));
        parser.body_limit(st->limits.maxBodyBytes);
        session->ExpiresAt(headersDue);
        co_await ReadParsed(*session, buffer, parser, true, ec);
        if (!ec && !parser.is_done()) {
            const auto bodyStart = Clock::now();
            BodyPace pace{bodyStart, st->limits.headerTimeout, bodyStart + st->limits.bodyTimeout,
                          st->limits.minBodyBytesPerSecond};
            session->ExpiresAt(pace.Deadline(0));
            const auto expect = parser.get()[http::field::expect];
            if (EqualsNoCase(std::string_view(expect.data(), expect.size()), "100-continue")) {
                http::response<http::empty_body> goOn{http::status::continue_, parser.get().version()};
                co_await WriteMessage(socket, goOn, ec);
            }
            if (!ec) co_await ReadParsed(*session, buffer, parser, false, ec, &pace);
        }
        if (ec) {
            if (ec == http::error::body_limit)
                co_await Refuse(*st, *session, buffer, 413, "the request body is too large");
            else if (ec == http::error::header_limit)
                co_await Refuse(*st, *session, buffer, 431, "the request header is too large");
            else if (ec != http::error::end_of_stream && ec != http::error::partial_message &&
                     IsParseError(ec))
                co_await Refuse(*st, *session, buffer, 400, "malformed HTTP request");
            break;
        }
        session->ExpiresNever();  // the handler takes what it takes
        expected = Session::Reading;
        if (!session->phase.compare_exchange_strong(expected, Session::Busy)) break;  // evicted meanwhile

        auto req = parser.release();
        HttpRequest request;
        request.method = std::string(req.method_string());
        request.target = std::string(req.target());
        for (const auto& field : req)
            request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        request.body = std::move(req.body());
        request.remoteAddress = remote;
        const auto started = std::chrono::steady_clock::now();

        std::optional<HttpResponse> quick;
        std::shared_ptr<Later> later;
        if (st->quick) {
            HttpLater deferral([&]() -> HttpLater::Reply {
                later = std::make_shared<Later>(socket.get_executor());
                return [later, executor = socket.get_executor()](HttpResponse answer) {
                    asio::post(executor, [later, answer = std::move(answer)]() mutable {
                        later->answer = std::move(answer);
                        later->signal.cancel();
                    });
                };
            });
            try {
                quick = st->quick(request, deferral);
            } catch (...) {
                quick = st->onRefused(500, "internal error");
            }
            if (quick) later.reset();  // an answer now wins over one that was promised
        }
        size_t lane = quick || later || !st->laneOf ? 0 : st->laneOf(request);
        if (lane >= st->pools.size()) lane = 0;
        Workers::Pool* pool = st->pools[lane];
        HttpResponse out;
        if (quick) {
            out = std::move(*quick);
        } else if (later) {
            // The reply is posted to this connection's strand, so it cannot slip in between the check and
            // the wait.
            while (!later->answer)
                co_await later->signal.async_wait(asio::redirect_error(asio::use_awaitable, ec));
            out = std::move(*later->answer);
            ec = {};
        } else if (pool->taken.fetch_add(1) >= pool->capacity) {
            pool->taken.fetch_sub(1);
            out = st->onRefused(503, "the server is busy; try again shortly");
            out.headers.emplace_back("Retry-After", "1");
        } else {
            // A named local: gcc 12 mishandles non-trivial temporaries inside a co_await expression.
            auto handled = RunHandler(st, &request, pool);
            out = co_await asio::co_spawn(pool->pool.get_executor(), std::move(handled), asio::use_awaitable);
        }
        st->requests->Record(out.route, request.method, out.status,
                             std::chrono::steady_clock::now() - started);
        const bool keepAlive = req.keep_alive() && !st->stopped;
        auto res = ToBeast(*st, std::move(out), req.version(), keepAlive);
        session->ExpiresAfter(st->limits.bodyTimeout);
        co_await WriteMessage(socket, res, ec);
        if (ec || !keepAlive) break;
    }
    session->phase.store(Session::Evicted);
    socket.shutdown(tcp::socket::shutdown_send, ec);
}

// Past the caps: a short answer written without waiting, then the connection is closed.
void RefuseAtOnce(tcp::socket& socket) {
    static constexpr std::string_view busy =
        "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nRetry-After: 1\r\nContent-Length: "
        "0\r\n\r\n";
    boost::system::error_code ec;
    socket.non_blocking(true, ec);
    if (!ec) socket.write_some(asio::buffer(busy.data(), busy.size()), ec);
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
}

// At the total cap: closes the connection that has waited longest for its client (one in the middle of a
// request before one idle between requests), for a newcomer to take its place. False when every
// connection is busy with a request of its own.
bool EvictOne(State& st) {
    std::shared_ptr<Session> chosen, idle;
    {
        std::lock_guard lock(st.sessionsMutex);
        for (const auto& weak : st.sessions) {
            auto session = weak.lock();
            if (!session) continue;
            const int phase = session->phase.load();
            if (phase == Session::Reading) {
                chosen = std::move(session);
                break;
            }
            if (phase == Session::Idle && !idle) idle = std::move(session);
        }
    }
    for (auto* candidate : {&chosen, &idle}) {
        auto& session = *candidate;
        if (!session) continue;
        int expected = candidate == &chosen ? Session::Reading : Session::Idle;
        if (!session->phase.compare_exchange_strong(expected, Session::Evicted)) continue;
        if (candidate == &chosen) st.NoteSlow(session->address);
        asio::post(session->socket.get_executor(), [session] {
            session->ExpiresNever();
            boost::system::error_code ignored;
            session->socket.close(ignored);
        });
        return true;
    }
    return false;
}

// How far the total may pass its cap while evicted connections are being closed.
size_t EvictionSlack(const HttpLimits& limits) {
    return std::clamp<size_t>(limits.maxConnections / 16, 4, 64);
}

asio::awaitable<void> AcceptLoop(std::shared_ptr<State> st) {
    auto executor = co_await asio::this_coro::executor;
    for (;;) {
        boost::system::error_code ec;
        // Each connection gets a strand of its own, on the next of the I/O threads' contexts.
        tcp::socket socket = co_await st->acceptor->async_accept(
            asio::make_strand(IoSpread::Next(st->io)), asio::redirect_error(asio::use_awaitable, ec));
        if (st->stopped || ec == asio::error::operation_aborted || !st->acceptor->is_open()) co_return;
        if (ec) {
            // Out of descriptors or similar: back off instead of spinning.
            asio::steady_timer pause(executor, std::chrono::milliseconds(50));
            co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
            continue;
        }
        std::string address = PeerAddress(socket);
        auto ticket = st->gate.Admit(address);
        if (!ticket && !st->gate.AddressFull(address) && !st->RecentlySlow(address) && EvictOne(*st))
            if (auto instead = st->gate.Admit(address, EvictionSlack(st->limits)))
                ticket.emplace(std::move(*instead));
        if (!ticket) {
            RefuseAtOnce(socket);
            continue;
        }
        auto sessionExecutor = socket.get_executor();
        asio::co_spawn(sessionExecutor,
                       RunSession(st, std::make_shared<Session>(std::move(socket), std::move(address)),
                                  std::move(*ticket)),
                       asio::detached);
    }
}

}  // namespace

HttpServer::HttpServer(asio::io_context& io, HttpHandler handler, HttpLimits limits,
                       std::function<HttpResponse(int, std::string_view)> onRefused)
    : io_(io),
      workers_(std::make_unique<Workers>(limits)),
      state_(std::make_shared<State>(io, limits, *workers_)) {
    state_->handler = std::move(handler);
    state_->onRefused = std::move(onRefused);
}

void HttpServer::SetLaneOf(std::function<size_t(const HttpRequest&)> laneOf) {
    state_->laneOf = std::move(laneOf);
}

void HttpServer::DeclareRoutes(const std::vector<std::string>& patterns) {
    for (const auto& pattern : patterns) state_->requests->Declare(pattern);
}

void HttpServer::SetFrontHandler(std::function<std::optional<HttpResponse>(const HttpRequest&)> front) {
    state_->front = std::move(front);
}

std::shared_ptr<const Metrics::HttpRouteMetrics> HttpServer::RequestMetrics() const {
    return state_->requests;
}

void HttpServer::SetQuickHandler(
    std::function<std::optional<HttpResponse>(const HttpRequest&, HttpLater&)> quick) {
    state_->quick = std::move(quick);
}

size_t HttpServer::ConnectionCount() const { return state_->gate.Count(); }

HttpServer::~HttpServer() {
    Stop();
    workers_.reset();  // waits for handlers still running
}

uint16_t HttpServer::Listen(const std::string& host, uint16_t port) {
    boost::system::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    if (ec) throw std::runtime_error("invalid listen address " + host);
    auto strand = asio::make_strand(io_);
    state_->acceptor = std::make_unique<tcp::acceptor>(strand);
    const tcp::endpoint endpoint(address, port);
    state_->acceptor->open(endpoint.protocol(), ec);
    if (!ec) state_->acceptor->set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec && state_->limits.sharePort)
        state_->acceptor->set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>(true),
                                     ec);
    if (!ec) state_->acceptor->bind(endpoint, ec);
    if (!ec) state_->acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ": " +
                                 ec.message());
    const uint16_t bound = state_->acceptor->local_endpoint().port();
    asio::co_spawn(strand, AcceptLoop(state_), asio::detached);
    state_->sweeper = std::make_unique<asio::steady_timer>(strand);
    asio::dispatch(strand, [st = state_] { Sweep(st); });
    return bound;
}

void HttpServer::Stop() {
    if (!state_->acceptor || state_->stopped.exchange(true)) return;
    auto st = state_;
    // The acceptor and the sweeper belong to their strand; close them there. The sessions are all closed
    // below: the sweeper has nothing left to wait for.
    asio::dispatch(st->acceptor->get_executor(), [st] {
        boost::system::error_code ec;
        st->acceptor->close(ec);
        if (st->sweeper) st->sweeper->cancel();
    });
    // Every connection ends now, on its own strand, whatever it waits for: an idle keep-alive connection
    // or one waiting for its handler would otherwise keep its client talking to a server that has gone.
    // A session that registers after this sees `stopped` and ends by itself.
    std::lock_guard lock(st->sessionsMutex);
    for (const auto& weak : st->sessions)
        if (const auto session = weak.lock())
            asio::post(session->socket.get_executor(), [session] {
                session->ExpiresNever();
                boost::system::error_code ignored;
                session->socket.shutdown(tcp::socket::shutdown_both, ignored);
                session->socket.close(ignored);
            });
}

}  // namespace BrenvoServer
