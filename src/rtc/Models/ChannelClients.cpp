/*
 * Reads the member list of a channel from a JSON array, one record per object, in the array's
 * order. Null stands for "nothing there" at each level: a null list is empty, a null entry is
 * skipped, and a null or absent field keeps its empty default. Other mismatches throw, and then no
 * partial list is returned.
 */
#include "rtc/Models/ChannelClients.h"

#include "rtc/Errors.h"
#include "rtc/Internal/Json.h"

namespace BrenvoRTC::Models {

using BrenvoRtc::Internal::Json;

std::vector<ChannelClient> ChannelClient::ListFromJson(const JsonValue& body) {
    std::vector<ChannelClient> clients;
    if (body.IsNull()) return clients;
    if (!body.IsArray()) throw BrenvoRtc::ConversionError("channel members must be a JSON array");
    for (const Json& entry : body.Raw()) {
        // With [null, {"id":"a"}] the result is one client with Id "a" and an empty Memory.
        if (entry.is_null()) continue;
        if (!entry.is_object()) throw BrenvoRtc::ConversionError("a channel member must be a JSON object");
        ChannelClient client;
        if (const Json* id = BrenvoRtc::Internal::FindMember(entry, "Id"); id && !id->is_null()) {
            if (!id->is_string()) throw BrenvoRtc::ConversionError("a channel member's Id is not text");
            client.Id = id->get<std::string>();
        }
        if (const Json* memory = BrenvoRtc::Internal::FindMember(entry, "Memory");
            memory && !memory->is_null()) {
            if (!memory->is_object())
                throw BrenvoRtc::ConversionError("a channel member's Memory is not an object");
            for (auto it = memory->begin(); it != memory->end(); ++it)
                client.Memory[it.key()] = JsonValue(it.value());
        }
        clients.push_back(std::move(client));
    }
    return clients;
}

}  // namespace BrenvoRTC::Models
