#pragma once
// Raw HTTP over loopback for the benchmarks that attack our servers: each request on a new connection
// from a chosen source address (any of 127.0.0.0/8), timed, with what came back; and the figures of a
// series of them.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace BrenvoBench {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

inline int Connect(uint16_t port, const char* from, bool blocking) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    // The port is chosen at connect, by the whole address pair: tens of thousands fit.
    const int one = 1;
    setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A blocking socket connected within `limit`, or -1.
inline int ConnectWithin(uint16_t port, const char* from, std::chrono::milliseconds limit) {
    const int fd = Connect(port, from, false);
    if (fd < 0) return -1;
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    if (::poll(&p, 1, static_cast<int>(limit.count())) != 1 ||
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        ::close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Reads until the peer closes, `limit` passes or `enough` says the answer is complete.
inline std::string ReadSome(int fd, std::chrono::milliseconds limit,
                            const std::function<bool(const std::string&)>& enough) {
    std::string got;
    const auto deadline = Clock::now() + limit;
    while (!enough(got)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) != 1) break;
        char data[8192];
        const ssize_t n = ::recv(fd, data, sizeof data, 0);
        if (n <= 0) break;
        got.append(data, static_cast<size_t>(n));
    }
    return got;
}

// One request on a new connection; the status (0: no answer within the limit) and the time taken.
struct Timed {
    int status = 0;
    double ms = 0;
    std::string body;
};

inline Timed Request(uint16_t port, const char* from, const std::string& method, const std::string& path,
                     const std::string& body = {}, const std::vector<std::string>& headers = {},
                     std::chrono::milliseconds limit = 2000ms) {
    const auto started = Clock::now();
    Timed out;
    const int fd = ConnectWithin(port, from, limit);
    if (fd >= 0) {
        timeval tv{static_cast<time_t>(limit.count() / 1000),
                   static_cast<suseconds_t>((limit.count() % 1000) * 1000)};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        std::string text = method + " " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
        for (const auto& h : headers) text += h + "\r\n";
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        if (::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size())) {
            const std::string answer = ReadSome(fd, limit, [](const std::string&) { return false; });
            if (answer.size() > 12 && answer.rfind("HTTP/1.1 ", 0) == 0)
                out.status = std::atoi(answer.c_str() + 9);
            const size_t split = answer.find("\r\n\r\n");
            if (split != std::string::npos) out.body = answer.substr(split + 4);
        }
        ::close(fd);
    }
    out.ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    return out;
}

struct Figures {
    double p50 = 0, p99 = 0, max = 0;
    int failures = 0, count = 0;
};

inline Figures Summarise(std::vector<Timed> results) {
    Figures f;
    f.count = static_cast<int>(results.size());
    std::vector<double> ms;
    for (const auto& r : results) {
        ms.push_back(r.ms);
        f.failures += r.status != 200;
    }
    if (ms.empty()) return f;
    std::sort(ms.begin(), ms.end());
    f.p50 = ms[ms.size() / 2];
    f.p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    f.max = ms.back();
    return f;
}

inline void Print(const char* what, const Figures& f) {
    std::printf("    %-34s p50 %8.2f ms  p99 %8.2f ms  max %8.2f ms  failed %d of %d\n", what, f.p50, f.p99,
                f.max, f.failures, f.count);
}

// The resident memory of a process (this one by default) in KiB.
inline size_t RssKiB(const std::string& pid = "self") {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtoul(line.c_str() + 6, nullptr, 10);
    return 0;
}

inline std::string Md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

}  // namespace BrenvoBench
