/*
 * Sends POST requests over a fixed set of non-blocking sockets and hands each answer to its
 * callback. Post queues the request, Next gives the oldest one to an idle connection and Flush
 * writes what the kernel accepts. OnEvent resumes the writing and passes input to Read, which cuts
 * out one answer, runs the callback and calls Next again. Drop closes a broken connection and
 * fails the request it carried. Callbacks run inside these calls and may post again, so a
 * connection's state is settled before its callback runs.
 */
#include "HttpPool.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Loadgen {

// Opens no socket yet: the connections start with fd -1, and Next opens them on first use. The
// address and port become the Host header's value.
HttpPool::HttpPool(int epollFd, const sockaddr_in& server, const sockaddr_in& source, int connections)
    : epoll_(epollFd), server_(server), source_(source), conns_(static_cast<size_t>(connections)) {
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &server.sin_addr, text, sizeof text);
    host_ = std::string(text) + ":" + std::to_string(ntohs(server.sin_port));
}

// Closes the sockets without running the callbacks of unfinished requests.
HttpPool::~HttpPool() {
    for (auto& conn : conns_)
        if (conn.fd >= 0) ::close(conn.fd);
}

void HttpPool::Open(Conn& conn) {
    conn.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (conn.fd < 0) return;
    const int one = 1;
    setsockopt(conn.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Leaves the choice of the local port to connect(), when the destination is known, instead of
    // reserving one at bind().
    setsockopt(conn.fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
    sockaddr_in local = source_;
    local.sin_port = 0;
    ::bind(conn.fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    ::connect(conn.fd, reinterpret_cast<const sockaddr*>(&server_), sizeof server_);  // EINPROGRESS
    epoll_event ev{};
    // Edge-triggered: readiness is reported on a change, so Flush and Read must go on until the
    // socket would block. The first EPOLLOUT, when the connection is established, sends a request
    // that was assigned while connecting.
    ev.events = EPOLLIN | EPOLLOUT | EPOLLET;
    ev.data.fd = conn.fd;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, conn.fd, &ev);
}

void HttpPool::Drop(Conn& conn) {
    if (conn.fd >= 0) {
        epoll_ctl(epoll_, EPOLL_CTL_DEL, conn.fd, nullptr);
        ::close(conn.fd);
    }
    conn.fd = -1;
    conn.in.clear();
    conn.out.clear();
    conn.outSent = 0;
    // Only a connection with a request in flight counts as a failure; an idle one that the server
    // closes does not.
    if (conn.busy) {
        conn.busy = false;
        ++failures_;
        // Moved out first, as the callback may post a request that takes this same connection and
        // sets conn.done anew.
        auto done = std::move(conn.done);
        conn.done = nullptr;
        if (done) done(0, {});
    }
}

void HttpPool::Post(const std::string& path, std::string body, Done done, const std::string& headers) {
    std::string wire = "POST " + path + " HTTP/1.1\r\nHost: " + host_ +
                       "\r\nAccept: application/json\r\nContent-Type: application/json; charset=utf-8\r\n" +
                       headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    queue_.push_back({std::move(wire), std::move(done)});
    for (auto& conn : conns_) {
        if (queue_.empty()) break;
        if (!conn.busy) Next(conn);
    }
}

void HttpPool::Next(Conn& conn) {
    if (conn.busy || queue_.empty()) return;
    if (conn.fd < 0) Open(conn);
    // Without a socket the request stays in the queue, since it is taken out only below.
    if (conn.fd < 0) return;
    Request request = std::move(queue_.front());
    queue_.pop_front();
    conn.busy = true;
    conn.out = std::move(request.wire);
    conn.outSent = 0;
    conn.done = std::move(request.done);
    Flush(conn);
}

void HttpPool::Flush(Conn& conn) {
    while (conn.fd >= 0 && conn.outSent < conn.out.size()) {
        const ssize_t n =
            ::send(conn.fd, conn.out.data() + conn.outSent, conn.out.size() - conn.outSent, MSG_NOSIGNAL);
        if (n > 0) {
            conn.outSent += static_cast<size_t>(n);
            continue;
        }
        // The buffer is full or the connection is not established yet; outSent keeps the position
        // for the next EPOLLOUT.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN)) return;
        Drop(conn);
        return;
    }
}

void HttpPool::Read(Conn& conn) {
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::recv(conn.fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            conn.in.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        Drop(conn);  // closed by the server: a new connection serves the next request
        return;
    }
    for (;;) {
        // An answer may arrive in pieces, so nothing is removed from conn.in until the whole of it
        // is there.
        const size_t headEnd = conn.in.find("\r\n\r\n");
        if (headEnd == std::string::npos) return;
        const std::string head = conn.in.substr(0, headEnd);
        size_t length = 0;
        for (size_t at = 0; at < head.size();) {
            const size_t eol = head.find("\r\n", at);
            const std::string line = head.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
            if (line.size() > 15 && strncasecmp(line.c_str(), "content-length:", 15) == 0)
                length = std::strtoul(line.c_str() + 15, nullptr, 10);
            if (eol == std::string::npos) break;
            at = eol + 2;
        }
        // With a 60-byte head and a length of 20, the answer is complete at 60 + 4 + 20 = 84
        // bytes.
        if (conn.in.size() < headEnd + 4 + length) return;
        // In "HTTP/1.1 200 OK" the code starts at offset 9; a shorter status line gives 0.
        const int status = head.size() > 12 ? std::atoi(head.c_str() + 9) : 0;
        std::string body = conn.in.substr(headEnd + 4, length);
        conn.in.erase(0, headEnd + 4 + length);
        // Bytes that answer no request are discarded.
        if (!conn.busy) continue;
        conn.busy = false;
        auto done = std::move(conn.done);
        conn.done = nullptr;
        if (status != 200) ++failures_;
        if (done) done(status, body);
        // Does nothing if the callback's own Post has already put this connection to work.
        Next(conn);
        return;
    }
}

bool HttpPool::OnEvent(int fd, uint32_t events) {
    for (auto& conn : conns_) {
        if (conn.fd != fd) continue;
        if (events & (EPOLLERR | EPOLLHUP)) {
            Drop(conn);
            Next(conn);
            return true;
        }
        if (events & EPOLLOUT) Flush(conn);
        if (conn.fd >= 0 && (events & EPOLLIN)) Read(conn);
        // Flush or Read may have dropped the connection; a waiting request then gets a new one.
        if (conn.fd < 0 && !queue_.empty()) Next(conn);
        return true;
    }
    return false;
}

}  // namespace Loadgen
