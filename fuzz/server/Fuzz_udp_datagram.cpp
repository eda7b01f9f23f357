// Arbitrary datagrams as the relay reads their header and as a receiving client reads the whole: the relay
// forwards a datagram unchanged, so whatever one member of a channel sends reaches the others' reader.
// The relay's header names an id of the fixed length and a channel of that length or none, both taken from
// the front of the datagram. The client's reader refuses a datagram only with std::invalid_argument (any
// other exception ends the target), and what it reads it writes back in a form it reads again the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "FuzzSeeds.h"
#include "rtc/Plugins/Streaming/ObserverPacket.h"
#include "server/realtime/ClientHub.h"
#include "server/realtime/UdpRelay.h"

namespace {

using BrenvoRtc::Streaming::ObserverPacket;

void CheckRelayHeader(std::string_view datagram) {
    const auto header = BrenvoServer::ParseUdpDatagram(datagram);
    if (!header) return;
    constexpr size_t n = BrenvoServer::ClientHub::ConnectionIdLength;
    if (header->id != datagram.substr(0, n)) std::abort();
    if (!header->channel.empty() && header->channel != datagram.substr(n, n)) std::abort();
    if (header->channel.empty() != (datagram.size() == n)) std::abort();
}

void CheckClientReader(std::string_view datagram) {
    ObserverPacket packet;
    try {
        packet = ObserverPacket::Parse(datagram);
    } catch (const std::invalid_argument&) {
        return;
    }
    if (packet.ObserverId != datagram.substr(0, 5) || packet.ChannelId != datagram.substr(5, 5)) std::abort();
    const std::string text = packet.ToString();
    const ObserverPacket again = ObserverPacket::Parse(text);  // what it wrote, it reads
    if (again.ObserverId != packet.ObserverId || again.ChannelId != packet.ChannelId ||
        again.ObjectId != packet.ObjectId || again.DivisionType != packet.DivisionType ||
        again.StreamType != packet.StreamType || again.Payload.size() != packet.Payload.size())
        std::abort();
    for (size_t i = 0; i < packet.Payload.size(); ++i)
        if (again.Payload[i].first != packet.Payload[i].first ||
            again.Payload[i].second.has_value() != packet.Payload[i].second.has_value())
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    AddSeedInputs(argc, argv, BRENVO_CORPUS_DIR);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view datagram(reinterpret_cast<const char*>(data), size);
    CheckRelayHeader(datagram);
    CheckClientReader(datagram);
    return 0;
}
