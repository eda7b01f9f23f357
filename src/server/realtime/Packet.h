#pragma once
// One packet of the realtime stream and its wire text: compact JSON with the members "Id", "Channel",
// "Issue", "Content" in that order, followed by "<eof>".

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "rtc/Enums/Issues.h"

namespace BrenvoServer {

// Issue values the stream itself uses are the client's; applications use their own (the game: 1000 and up).
using BrenvoRtc::Enums::Issues;

struct Packet {
    static constexpr const char* ServerId = "server";
    static constexpr const char* Terminator = "<eof>";

    std::string id = ServerId;           // sender: "server" or the connection id of the client that caused it
    std::optional<std::string> channel;  // null when the packet belongs to no channel
    int32_t issue = 0;
    nlohmann::json content;  // null by default

    Packet() = default;
    Packet(std::string id, int32_t issue, nlohmann::json content,
           std::optional<std::string> channel = std::nullopt);
    Packet(std::string id, Issues issue, nlohmann::json content,
           std::optional<std::string> channel = std::nullopt);

    // The JSON text followed by "<eof>".
    std::string ToWire() const;
    // The same for content that is already JSON text.
    static std::string Wire(std::string_view id, std::optional<std::string_view> channel, int32_t issue,
                            std::string_view contentJson);
};

}  // namespace BrenvoServer
