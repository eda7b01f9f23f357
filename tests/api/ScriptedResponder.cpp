/*
 * Answers HTTP requests from a list of replies, so tests can see what a client sent and choose
 * what it gets back. A background thread accepts one connection at a time on a loopback port,
 * reads the request, records it, writes the next reply and closes. The recorded requests and the
 * reply position are shared with the test's thread, so both sides reach them under one mutex.
 * Destroying the responder joins the thread before the listening socket is closed.
 */
#include "ScriptedResponder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace ApiTest {
namespace {

int BindLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the system pick a free port, which getsockname then reads back.
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error("bind failed");
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    const size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

}  // namespace

// The port is bound without listening and then released, so connecting to it is refused unless
// another process takes it meanwhile.
int ClosedPort() {
    int port = 0;
    const int fd = BindLoopback(port);
    ::close(fd);
    return port;
}

ScriptedResponder::ScriptedResponder(std::vector<ScriptedReply> replies) : replies_(std::move(replies)) {
    listener_ = BindLoopback(port_);
    ::listen(listener_, 16);
    thread_ = std::thread([this] { Serve(); });
}

ScriptedResponder::~ScriptedResponder() {
    // Serve notices the flag after its 20 ms poll or after the request in hand. The listener stays
    // open until the join because the thread still uses it.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
}

std::string ScriptedResponder::Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<RecordedRequest> ScriptedResponder::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t ScriptedResponder::RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void ScriptedResponder::SetReplies(std::vector<ScriptedReply> replies) {
    std::lock_guard lock(mutex_);
    replies_ = std::move(replies);
    next_ = 0;
}

void ScriptedResponder::Serve() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd >= 0) Handle(fd);
    }
}

void ScriptedResponder::Handle(int fd) {
    std::string data;
    char buf[4096];
    size_t headerEnd = std::string::npos;
    size_t contentLength = 0;
    for (;;) {
        // The 4 is the length of "\r\n\r\n": with the headers ending at 100 and a body of 20,
        // reading stops at 124 bytes.
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + contentLength) break;
        pollfd p{fd, POLLIN, 0};
        // Two seconds of silence end the read, and what has arrived is handled as it stands.
        if (::poll(&p, 1, 2000) <= 0) break;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
        if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
            const std::string head = Lower(data.substr(0, headerEnd));
            const size_t at = head.find("content-length:");
            // 15 is the length of "content-length:"; stoul skips the space after it and stops at
            // the line end.
            if (at != std::string::npos) contentLength = std::stoul(head.substr(at + 15));
        }
    }
    RecordedRequest req;
    if (headerEnd != std::string::npos) {
        const std::string head = data.substr(0, headerEnd);
        size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        const size_t s1 = requestLine.find(' ');
        const size_t s2 = requestLine.find(' ', s1 + 1);
        req.method = requestLine.substr(0, s1);
        // For "GET /api/Users/Info HTTP/1.1" the spaces are at 3 and 19, so the target is the 15
        // characters from 4.
        req.target = requestLine.substr(s1 + 1, s2 - s1 - 1);
        size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            size_t end = head.find("\r\n", pos);
            if (end == std::string::npos) end = head.size();
            const std::string line = head.substr(pos, end - pos);
            const size_t colon = line.find(':');
            if (colon != std::string::npos)
                req.headers[Lower(line.substr(0, colon))] = Trim(line.substr(colon + 1));
            pos = end + 2;
        }
        req.body = data.substr(headerEnd + 4);
    }
    ScriptedReply reply;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the reply is written, so a test that has its answer finds the request in
        // the list.
        requests_.push_back(req);
        if (!replies_.empty()) {
            // With two replies, the third request has next_ at 2 and min gives 1, so the last
            // reply repeats.
            reply = replies_[std::min(next_, replies_.size() - 1)];
            ++next_;
        }
    }
    const std::string out =
        "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(reply.body.size()) +
        "\r\nConnection: close\r\n\r\n" + reply.body;
    size_t sent = 0;
    while (sent < out.size()) {
        const ssize_t n = ::write(fd, out.data() + sent, out.size() - sent);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

}  // namespace ApiTest
