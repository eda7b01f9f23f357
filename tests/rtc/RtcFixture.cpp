#include "RtcFixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "../server_web/TestServer.h"

namespace RtcTest {

namespace {

// Binds to port 0, reads the chosen number back with getsockname and stores it in `port`. The
// caller owns the returned descriptor; failure throws.
int ListenOn(uint16_t& port, int backlog) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket");
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        throw std::runtime_error("bind/listen");
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

// Also true when the other side has closed or failed, so the recv that follows may return 0 or
// less. False means the limit passed or poll failed.
bool WaitReadable(int fd, std::chrono::milliseconds limit) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(limit.count())) > 0;
}

}  // namespace

SilentRelay::SilentRelay(uint16_t targetPort) {
    listener_ = ListenOn(port_, 4);
    thread_ = std::thread([this, targetPort] { Run(targetPort); });
}

SilentRelay::~SilentRelay() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

void SilentRelay::Run(uint16_t targetPort) {
    int client = -1;
    while (!stop_ && client < 0)
        if (WaitReadable(listener_, 20ms)) client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(targetPort);
    if (::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(client);
        ::close(server);
        return;
    }
    // Forwards until cut; an end that closes is passed on while the relay still forwards.
    bool open = true;
    while (!stop_ && !cut_ && open) {
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(fds, 2, 20) <= 0 || cut_) continue;
        for (int i = 0; i < 2 && open; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[16384];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                open = false;
                break;
            }
            const int to = i == 0 ? server : client;
            for (ssize_t sent = 0; sent < n;) {
                const ssize_t w = ::send(to, buffer + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
                if (w <= 0) {
                    open = false;
                    break;
                }
                sent += w;
            }
        }
    }
    // Cut: both sockets stay open and unread until the relay goes.
    while (!stop_) std::this_thread::sleep_for(20ms);
    ::close(client);
    ::close(server);
}

HostedServer::HostedServer(const std::function<void(BrenvoServer::ServerOptions&)>& tune) {
    BrenvoServer::ServerOptions options;
    options.dataDir = dir.path();
    options.host = "127.0.0.1";
    // Zero asks for free ports; the real numbers are read from the host once it has started.
    options.webPort = options.rtcPort = options.rtcApiPort = options.udpPort = 0;
    options.runWeb = false;
    options.runRealtime = true;
    // Runs after the defaults and before the server is made, so a test can override any of them.
    if (tune) tune(options);
    host = BrenvoTest::MakeTestServer(options);
    host->Start();
}

HostedServer::~HostedServer() {
    // Stopped first; then members go in reverse order, the host before the directory that holds
    // its data.
    if (host) host->Stop();
}

RawPeer::RawPeer() { listener_ = ListenOn(port_, 4); }

RawPeer::~RawPeer() {
    CloseClient();
    if (listener_ >= 0) ::close(listener_);
}

bool RawPeer::Accept(std::chrono::milliseconds limit) {
    if (!WaitReadable(listener_, limit)) return false;
    client_ = ::accept(listener_, nullptr, nullptr);
    // Without this the kernel may hold back a small write and join it to the next, which would
    // undo a packet cut on purpose at a chosen byte.
    int yes = 1;
    ::setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    return client_ >= 0;
}

void RawPeer::Send(std::string_view bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error return, where SIGPIPE would end the test process.
        const ssize_t n = ::send(client_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("send failed");
        sent += static_cast<size_t>(n);
    }
}

// Returns whatever has arrived when the time is up, the client closes or `until` is seen; the
// caller can't tell which from the result alone. Text after `until` may be included.
std::string RawPeer::Read(std::chrono::milliseconds limit, std::string_view until) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Recomputed on each pass, so many small reads share one limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (!WaitReadable(client_, left)) break;
        char buffer[4096];
        const ssize_t n = ::recv(client_, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
        // Searches all the text so far, since a marker can be split between two reads.
        if (!until.empty() && got.find(until) != std::string::npos) break;
    }
    return got;
}

void RawPeer::CloseClient() {
    if (client_ >= 0) ::close(client_);
    // Makes a second call, such as the destructor's, do nothing.
    client_ = -1;
}

SilentPort::SilentPort() {
    // On Linux a backlog of 0 still admits one connection, so the first filler takes that place
    // and the rest find the queue full.
    listener_ = ListenOn(port_, 0);
    // Fill the accept queue: later connection requests get no answer at all.
    for (int i = 0; i < 3; ++i) {
        // Non-blocking, because a connect that gets no answer would otherwise stall the
        // constructor.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port_);
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers_.push_back(fd);
    }
    // Gives the fillers time to occupy the queue before a test connects.
    std::this_thread::sleep_for(50ms);
}

SilentPort::~SilentPort() {
    for (const int fd : fillers_) ::close(fd);
    ::close(listener_);
}

CannedHttpPeer::CannedHttpPeer(int status, std::string body) {
    listener_ = ListenOn(port_, 16);
    // Started last, when the listener is open and every member is initialized. The body is moved
    // into the thread, which serves one request at a time.
    thread_ = std::thread([this, status, body = std::move(body)] {
        while (!stop_) {
            // The short wait lets the loop notice `stop_` soon, even when no client comes.
            if (!WaitReadable(listener_, 50ms)) continue;
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            std::string request;
            // Reads up to the blank line that ends the headers; what the request says doesn't
            // affect the answer.
            while (request.find("\r\n\r\n") == std::string::npos && WaitReadable(fd, 1000ms)) {
                char buffer[4096];
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<size_t>(n));
            }
            const std::string answer =
                "HTTP/1.1 " + std::to_string(status) + " Canned\r\nContent-Type: application/json\r\n" +
                "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::shutdown(fd, SHUT_WR);
            // Gives the client a moment to take the answer and close its end before the socket
            // goes away.
            WaitReadable(fd, 200ms);
            ::close(fd);
        }
    });
}

CannedHttpPeer::~CannedHttpPeer() {
    // The order matters: the thread must have ended before its listener is closed, or it could go
    // on polling a descriptor that is no longer its own.
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

// Returns only once the server has sent the id packet, so Id() is valid from the start; no
// connection or no packet within three seconds throws.
ProbeClient::ProbeClient(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error("probe connect");
    rest_ = Read(3000ms, "<eof>");
    const size_t end = rest_.find("<eof>");
    if (end == std::string::npos) throw std::runtime_error("probe got no id packet");
    const auto packet = nlohmann::json::parse(rest_.substr(0, end));
    id_ = packet.at("Content").get<std::string>();
    // Drops the packet and the five characters of "<eof>". Anything that arrived in the same read
    // stays for the next Read.
    rest_.erase(0, end + 5);
}

ProbeClient::~ProbeClient() { ::close(fd_); }

std::string ProbeClient::Read(std::chrono::milliseconds limit, std::string_view until) {
    // Starts with the text left by the constructor, so if `until` is already in it the call
    // returns without waiting.
    std::string got = std::move(rest_);
    // A moved-from string has unspecified content, so it is emptied explicitly.
    rest_.clear();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while ((until.empty() || got.find(until) == std::string::npos) &&
           std::chrono::steady_clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (!WaitReadable(fd_, left)) break;
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

// Takes a port from the system and closes the listener at once, so a connect to that number finds
// nobody listening.
uint16_t ClosedPort() {
    uint16_t port = 0;
    const int fd = ListenOn(port, 1);
    ::close(fd);
    return port;
}

RtcFixture::~RtcFixture() {
    // Null when the test never made a connection. This runs before the base fixture's destructor.
    if (auto* connection = BrenvoRtc::BrenvoRtcConnection::Instance()) connection->CloseConnection();
}

BrenvoRtc::BrenvoRtcConnection& RtcFixture::Connection(uint16_t tcpPort, uint16_t apiPort, uint16_t udpPort) {
    auto* connection = BrenvoRtc::BrenvoRtcConnection::GetOrCreateConnection();
    connection->address = "127.0.0.1";
    connection->port = tcpPort;
    connection->apiPort = apiPort;
    connection->streamProtocolPort = udpPort;
    // Each call of this function adds another listener, so tests that compare connectedEvents with
    // an exact count depend on calling it once.
    connection->OnConnectedToServer.AddListener([this] { ++connectedEvents; });
    return *connection;
}

BrenvoRtc::BrenvoRtcConnection& RtcFixture::ConnectionTo(HostedServer& server) {
    return Connection(server.host->RtcPort(), server.host->RtcApiPort(), server.host->UdpPort());
}

bool RtcFixture::ConnectWithId(BrenvoRtc::BrenvoRtcConnection& connection) {
    // Counted before connecting, so a reconnect waits for its own event and isn't satisfied by an
    // earlier one. The finished task isn't enough, since the id comes later as a packet that Pump
    // must let the engine process.
    const int before = connectedEvents;
    Await(connection.ConnectAsync());
    return Pump([&] { return connectedEvents > before; });
}

}  // namespace RtcTest
