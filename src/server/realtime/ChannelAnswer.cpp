// getChannelMembers: every member's id and memory, for a caller that belongs to the channel. A big channel
// makes a big answer, so it is written as text one member at a time, with the hub's lock held for one
// member's copy only, and refused before anything is copied when the members' memory alone passes the
// limit.

#include <algorithm>

#include "server/realtime/ClientHub.h"
#include "server/realtime/ClusterLink.h"
#include "server/realtime/JsonText.h"

namespace BrenvoServer {

namespace {

// Room for {"Id":"…","Memory":} and the comma around a member's memory text.
constexpr size_t MemberFrameBytes = 32;

std::string Dumped(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void ClientHub::SetChannelAnswerLimit(size_t bytes) { channelAnswerLimit_.store(bytes); }

ApiResponseCode ClientHub::ChannelClients(const std::string& channel, const std::string& remoteAddress,
                                          std::optional<int64_t> tokenAccount, std::string& out) const {
    const size_t limit = channelAnswerLimit_.load();
    std::vector<std::string> members;
    bool belongs = false;
    // A caller with a token is the account's connection; one without, any connection of its address.
    const std::string tokenHolder = tokenAccount && *tokenAccount > 0 ? NetId(*tokenAccount) : std::string();
    auto isCaller = [&](const std::string& id, const std::string& peerAddress) {
        return tokenAccount ? !tokenHolder.empty() && id == tokenHolder : peerAddress == remoteAddress;
    };
    if (cluster_) {
        members = cluster_->ChannelMembers(channel);
        if (members.empty()) return ApiResponseCode::ChannelNotFound;
        for (const auto& member : members)
            if (!belongs) belongs = isCaller(member, PeerAddress(member).value_or(""));
    } else {
        std::lock_guard lock(mutex_);
        const auto it = channels_.find(channel);
        if (it == channels_.end()) return ApiResponseCode::ChannelNotFound;
        members = it->second;
        size_t bytes = 0;
        for (const auto& member : members) {
            const auto client = clients_.find(member);
            if (client == clients_.end()) continue;
            belongs = belongs || isCaller(member, client->second.peerAddress);
            bytes += client->second.memory.Bytes() + MemberFrameBytes;
        }
        if (belongs && bytes > limit) return ApiResponseCode::Failed;
    }
    if (!belongs) return ApiResponseCode::AccessDenied;

    out = "[";
    for (const auto& member : members) {
        std::string memory;
        if (IsRemote(member)) {
            nlohmann::json values = nlohmann::json::object();
            for (const auto& [key, text] : cluster_->MemoryAll(member)) {
                auto value = nlohmann::json::parse(text, nullptr, false);
                if (!value.is_discarded()) values[key] = std::move(value);
            }
            memory = Dumped(values);
        } else {
            ClientMemory copy;
            {
                std::lock_guard lock(mutex_);
                const auto client = clients_.find(member);
                if (client != clients_.end()) copy = client->second.memory;
            }
            copy.AppendJsonText(memory);
        }
        if (out.size() + memory.size() + MemberFrameBytes + member.size() > limit) {
            out.clear();
            return ApiResponseCode::Failed;
        }
        if (out.size() > 1) out += ',';
        out += "{\"Id\":";
        AppendJsonString(out, member);
        out += ",\"Memory\":";
        out += memory;
        out += '}';
    }
    out += ']';
    return ApiResponseCode::Success;
}

}  // namespace BrenvoServer
