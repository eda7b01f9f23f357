#pragma once
// JSON helpers of the web API client (sources only: this header pulls in the whole JSON library).

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

#include "api/Library/RestClient.h"

namespace Brenvo::Library::Extensions {

// An answer whose body is not JSON, or JSON of the wrong shape. Raised to the awaiting caller.
class InvalidResponseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses `text` as JSON; throws InvalidResponseError naming `what` (never quoting the body).
nlohmann::json ParseJson(const std::string& text, std::string_view what);
// Parses `text` as a JSON object (InvalidResponseError otherwise).
nlohmann::json ParseJsonObject(const std::string& text, std::string_view what);

// The member of `object` whose name matches `name` ignoring ASCII letter case (an exact match wins).
const nlohmann::json* FindInsensitive(const nlohmann::json& object, std::string_view name);
// The member of exactly this name, or null.
const nlohmann::json* FindExact(const nlohmann::json& object, std::string_view name);

class JobjectExtensions {
public:
    static std::string ToStringContent(const nlohmann::ordered_json& j) { return j.dump(); }
};

class HttpResponseMessageExtensions {
public:
    static nlohmann::json ConvertToModel(const RestResponse& msg) {
        return ParseJsonObject(msg.Content, "answer");
    }
    template <typename T>
    static T ConvertToModel(const RestResponse& msg) {
        return T::FromJson(ParseJson(msg.Content, "answer"));
    }
};

}  // namespace Brenvo::Library::Extensions
