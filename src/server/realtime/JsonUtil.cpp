/*
 * Looks up members and parses text sent by clients, reporting failure through null or a discarded
 * value instead of an exception.
 */
#include "server/realtime/JsonUtil.h"

namespace BrenvoServer {

namespace {
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

const nlohmann::json* FindMember(const nlohmann::json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    // An exact name wins even when another spelling comes earlier; otherwise the first loose match
    // in the object's key order is taken.
    const auto exact = object.find(name);
    if (exact != object.end()) return &*exact;
    for (auto it = object.begin(); it != object.end(); ++it)
        if (EqualsIgnoreCase(it.key(), name)) return &it.value();
    return nullptr;
}

nlohmann::json ParseClientJson(std::string_view text) {
    // The depth is checked on the raw text, before any value is built.
    if (!Brenvo::Text::JsonDepthWithin(text, MaxClientJsonDepth))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
}

}  // namespace BrenvoServer
