/*
 * Copies single members of a JSON object into typed fields. Read and both ReadTime overloads look
 * the member up through Member and leave the target untouched when it finds nothing, so the
 * field's initializer acts as the default. Member also finds nothing in a value that is not an
 * object, so a caller that counts this as an error has to check it first.
 */
#pragma once
// Reading the web service's records: members matched ignoring letter case, missing or null members left
// at their defaults, a value of the wrong type raised as InvalidResponseError. Sources only.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>

#include "api/Library/Extensions/JsonExtensions.h"
#include "api/Models/Timestamp.h"

namespace Brenvo::Models::detail {

// Merges absent and null into one case. The pointer refers into j and must not outlive it.
inline const nlohmann::json* Member(const nlohmann::json& j, const char* name) {
    const nlohmann::json* v = Library::Extensions::FindInsensitive(j, name);
    return v && !v->is_null() ? v : nullptr;
}

template <typename T>
void Read(const nlohmann::json& j, const char* name, T& out) {
    using Library::Extensions::InvalidResponseError;
    const nlohmann::json* v = Member(j, name);
    if (!v) return;
    try {
        // bool comes first because is_integral_v<bool> is true and the next branch would claim it.
        if constexpr (std::is_same_v<T, bool>) {
            if (!v->is_boolean()) throw InvalidResponseError(std::string(name) + " is not a boolean");
            out = v->get<bool>();
        } else if constexpr (std::is_integral_v<T>) {
            // Numbers written with a fraction parse as floating point, so 3.0 is refused here.
            if (!v->is_number_integer()) throw InvalidResponseError(std::string(name) + " is not an integer");
            out = v->get<T>();
        } else {
            if (!v->is_string()) throw InvalidResponseError(std::string(name) + " is not a text");
            out = v->get<std::string>();
        }
    } catch (const nlohmann::json::exception&) {
        throw InvalidResponseError(std::string(name) + " has the wrong type");
    }
}

inline void ReadTime(const nlohmann::json& j, const char* name, std::optional<Timestamp>& out) {
    using Library::Extensions::InvalidResponseError;
    const nlohmann::json* v = Member(j, name);
    if (!v) return;
    if (!v->is_string()) throw InvalidResponseError(std::string(name) + " is not a timestamp");
    try {
        // If parsing throws, the assignment does not happen and out keeps its value.
        out = ParseTimestamp(v->get<std::string>());
    } catch (const std::invalid_argument&) {
        throw InvalidResponseError(std::string(name) + " is not a timestamp");
    }
}

inline void ReadTime(const nlohmann::json& j, const char* name, Timestamp& out) {
    // Starts empty, so that after the call "no value" can be told from a parsed time.
    std::optional<Timestamp> t;
    ReadTime(j, name, t);
    if (t) out = *t;
}

}  // namespace Brenvo::Models::detail
