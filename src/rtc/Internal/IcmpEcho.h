#pragma once
// One ICMP echo request: a datagram ICMP socket (no privileges needed where the system allows it), else
// a raw socket.

#include <string>

namespace BrenvoRtc::Internal {

// The time from request to reply in milliseconds, or -1 when `ip` is not an IPv4 address, no socket
// could be made or no reply came within `timeoutMs`.
int IcmpEchoMilliseconds(const std::string& ip, int timeoutMs);

}  // namespace BrenvoRtc::Internal
