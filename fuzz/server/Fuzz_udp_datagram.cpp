// Arbitrary datagrams into the relay's header reader: a header it accepts names an id of the fixed
// length and a channel of that length or none, both taken from the front of the datagram.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "FuzzSeeds.h"
#include "server/realtime/ClientHub.h"
#include "server/realtime/UdpRelay.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    AddSeedInputs(argc, argv, BRENVO_CORPUS_DIR);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view datagram(reinterpret_cast<const char*>(data), size);
    const auto header = BrenvoServer::ParseUdpDatagram(datagram);
    if (!header) return 0;
    constexpr size_t n = BrenvoServer::ClientHub::ConnectionIdLength;
    if (header->id != datagram.substr(0, n)) std::abort();
    if (!header->channel.empty() && header->channel != datagram.substr(n, n)) std::abort();
    if (header->channel.empty() != (size == n)) std::abort();
    return 0;
}
