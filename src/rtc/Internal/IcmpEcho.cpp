/*
 * Measures the round trip to an IPv4 host with a single hand-built ICMP echo request. The packet
 * is filled in, checksummed and sent, then incoming packets are read until one passes the checks
 * or the time is used up. The call blocks its thread for up to the given wait.
 */
#include "rtc/Internal/IcmpEcho.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace BrenvoRtc::Internal {

namespace {

// The Internet checksum: big-endian 16-bit words are summed, carries above 16 bits are folded back
// in, and the result is inverted. The words FFFF and 0800 sum to 107FF, fold to 0800 and give
// F7FF. An odd last byte counts as the high half of a word.
uint16_t Checksum(const uint8_t* data, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (size % 2) sum += static_cast<uint32_t>(data[size - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

}  // namespace

int IcmpEchoMilliseconds(const std::string& ip, int timeoutMs) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    // Accepts dotted addresses only; a host name is not looked up and gives -1.
    if (inet_pton(AF_INET, ip.c_str(), &target.sin_addr) != 1) return -1;

    bool raw = false;
    int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
        raw = true;
    }
    if (fd < 0) return -1;

    uint8_t request[16] = {};
    request[0] = ICMP_ECHO;
    const uint16_t identifier = static_cast<uint16_t>(::getpid());
    request[4] = static_cast<uint8_t>(identifier >> 8);
    request[5] = static_cast<uint8_t>(identifier);
    request[7] = 1;  // sequence
    std::memcpy(request + 8, "brenvo!!", 8);
    // Must be computed while bytes 2 and 3 are still zero, since the sum covers them too.
    const uint16_t sum = Checksum(request, sizeof request);
    request[2] = static_cast<uint8_t>(sum >> 8);
    request[3] = static_cast<uint8_t>(sum);

    const auto start = std::chrono::steady_clock::now();
    int result = -1;
    if (::sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&target), sizeof target) ==
        sizeof request) {
        for (;;) {
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            // Recomputed on each pass so that unrelated packets cannot prolong the wait: with a
            // limit of 1000 ms and 300 ms gone, poll gets 700.
            const int left = timeoutMs - static_cast<int>(waited.count());
            pollfd p{fd, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, left) <= 0) break;
            uint8_t reply[1500];
            const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
            if (n <= 0) continue;
            size_t at = 0;
            // The low four bits of the first byte give the IP header length in 32-bit words: 0x45
            // means 5 words, so the ICMP part starts at byte 20 and at least 28 bytes are needed.
            if (raw) at = static_cast<size_t>(reply[0] & 0x0F) * 4;  // raw sockets see the IP header too
            if (static_cast<size_t>(n) < at + 8 || reply[at] != ICMP_ECHOREPLY) continue;
            // The kernel rewrites the identifier of datagram ICMP sockets; the payload tells our reply.
            if (static_cast<size_t>(n) >= at + 16 && std::memcmp(reply + at + 8, "brenvo!!", 8) != 0)
                continue;
            result = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
            break;
        }
    }
    ::close(fd);
    return result;
}

}  // namespace BrenvoRtc::Internal
