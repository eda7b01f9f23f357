/*
 * Builds the wire text of a packet. ToWire serialises the content tree and hands it to the static
 * Wire, which frames content that is already JSON text, so both paths give the same layout.
 */
#include "server/realtime/Packet.h"

#include <utility>

#include "server/realtime/JsonText.h"

namespace BrenvoServer {

Packet::Packet(std::string id_, int32_t issue_, nlohmann::json content_, std::optional<std::string> channel_)
    : id(std::move(id_)), channel(std::move(channel_)), issue(issue_), content(std::move(content_)) {}

Packet::Packet(std::string id_, Issues issue_, nlohmann::json content_, std::optional<std::string> channel_)
    : Packet(std::move(id_), static_cast<int32_t>(issue_), std::move(content_), std::move(channel_)) {}

std::string Packet::ToWire() const {
    // Invalid UTF-8 in a string is replaced rather than thrown: a packet is never lost to one bad byte.
    return Wire(id, channel ? std::optional<std::string_view>(*channel) : std::nullopt, issue,
                content.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string Packet::Wire(std::string_view id, std::optional<std::string_view> channel, int32_t issue,
                         std::string_view contentJson) {
    std::string out;
    // The fixed text with its terminator is 43 bytes, so 48 leaves little for quotes and digits; a
    // longer result only costs a reallocation.
    out.reserve(48 + id.size() + (channel ? channel->size() : 0) + contentJson.size());
    out += "{\"Id\":";
    AppendJsonString(out, id);
    out += ",\"Channel\":";
    if (channel)
        AppendJsonString(out, *channel);
    else
        out += "null";
    out += ",\"Issue\":";
    out += std::to_string(issue);
    out += ",\"Content\":";
    // Goes in unescaped and unchecked, so the caller must pass one complete JSON value.
    out += contentJson;
    out += "}";
    out += Terminator;
    return out;
}

}  // namespace BrenvoServer
