#pragma once
// A few keep-alive HTTP/1.1 connections to one of the server's HTTP sides, shared by all bots of a
// process: requests wait in one queue and go out on the first free connection, one at a time each.
// Non-blocking; driven by the worker's epoll loop.

#include <netinet/in.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace Loadgen {

class HttpPool {
public:
    // `status` 0: the connection failed. `body` is the answer's body.
    using Done = std::function<void(int status, const std::string& body)>;

    HttpPool(int epollFd, const sockaddr_in& server, const sockaddr_in& source, int connections);
    ~HttpPool();

    // `headers`: more header lines, each ended by "\r\n".
    void Post(const std::string& path, std::string body, Done done, const std::string& headers = {});
    // Handles readiness of one of its sockets; false if `fd` is not one of them.
    bool OnEvent(int fd, uint32_t events);
    size_t Waiting() const { return queue_.size(); }
    uint64_t Failures() const { return failures_; }

private:
    struct Request {
        std::string wire;
        Done done;
    };
    struct Conn {
        int fd = -1;
        bool busy = false;
        std::string out;
        size_t outSent = 0;
        std::string in;
        Done done;
    };

    void Open(Conn& conn);
    void Drop(Conn& conn);
    void Next(Conn& conn);
    void Flush(Conn& conn);
    void Read(Conn& conn);

    int epoll_;
    sockaddr_in server_, source_;
    std::string host_;
    std::vector<Conn> conns_;
    std::deque<Request> queue_;
    uint64_t failures_ = 0;
};

}  // namespace Loadgen
