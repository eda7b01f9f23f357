#include "server/realtime/Packet.h"

#include <utility>

namespace BrenvoServer {

Packet::Packet(std::string id_, int32_t issue_, nlohmann::json content_, std::optional<std::string> channel_)
    : id(std::move(id_)), channel(std::move(channel_)), issue(issue_), content(std::move(content_)) {}

Packet::Packet(std::string id_, Issues issue_, nlohmann::json content_, std::optional<std::string> channel_)
    : Packet(std::move(id_), static_cast<int32_t>(issue_), std::move(content_), std::move(channel_)) {}

std::string Packet::ToWire() const {
    nlohmann::ordered_json j;
    j["Id"] = id;
    j["Channel"] = channel ? nlohmann::ordered_json(*channel) : nlohmann::ordered_json(nullptr);
    j["Issue"] = issue;
    j["Content"] = content;
    // Invalid UTF-8 in a string is replaced rather than thrown: a packet is never lost to one bad byte.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + Terminator;
}

}  // namespace BrenvoServer
