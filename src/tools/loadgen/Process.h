#pragma once
// What the load tools share about the machine: IPv4 addresses, a process's CPU time and the descriptor
// limit.

#include <netinet/in.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace Loadgen {

// Throws std::runtime_error for a host that is not an IPv4 address.
sockaddr_in Address(const std::string& host, int port);
// The CPU time (user and system, all threads) the process has used, in seconds; nothing when it cannot
// be read.
std::optional<double> CpuSeconds(pid_t pid);
// Lifts this process's descriptor limit to its hard limit and returns it.
long RaiseDescriptorLimit();

}  // namespace Loadgen
