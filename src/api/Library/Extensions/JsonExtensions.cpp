/*
 * Turns body text into JSON values and looks up members by name, reporting bad input as
 * InvalidResponseError. ParseJsonObject builds on ParseJson, and FindInsensitive tries FindExact
 * before it scans. Both finders return pointers into the caller's object, so a result is usable
 * only while that object lives unmodified.
 */
#include "api/Library/Extensions/JsonExtensions.h"

namespace Brenvo::Library::Extensions {
namespace {

// Folds only A-Z; other bytes, non-ASCII ones included, must match exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

nlohmann::json ParseJson(const std::string& text, std::string_view what) {
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
        // The library's own message is dropped because it can quote the offending text.
        throw InvalidResponseError("the " + std::string(what) + " is not JSON");
    }
}

nlohmann::json ParseJsonObject(const std::string& text, std::string_view what) {
    nlohmann::json j = ParseJson(text, what);
    if (!j.is_object()) throw InvalidResponseError("the " + std::string(what) + " is not a JSON object");
    return j;
}

const nlohmann::json* FindExact(const nlohmann::json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

const nlohmann::json* FindInsensitive(const nlohmann::json& object, std::string_view name) {
    if (const nlohmann::json* exact = FindExact(object, name)) return exact;
    if (!object.is_object()) return nullptr;
    // Keys are iterated in sorted order, so with members "ID" and "Id" a lookup of "id" yields
    // "ID".
    for (auto it = object.begin(); it != object.end(); ++it)
        if (EqualsIgnoreCase(it.key(), name)) return &it.value();
    return nullptr;
}

}  // namespace Brenvo::Library::Extensions
