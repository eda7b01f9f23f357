/*
 * Supplies the common steps around a web-service call. An operation builds its body with
 * JsonRequest and sends it, then reads a good answer through SuccessObject and the member readers,
 * or hands a bad one to the failure loggers. Nothing is kept between calls; HasToken looks in the
 * engine's stored preferences. A wrong answer shape leaves as InvalidResponseError, while ordinary
 * failures end as warning lines.
 */
#include "api/ApiRequests/ApiCall.h"

#include "api/Library/Extensions/HttpStatusNames.h"
#include "engine/Log.h"
#include "engine/Prefs.h"
#include "settings/EncyptionPrefs.h"

namespace Brenvo::ApiRequests::detail {

using Library::Extensions::HttpStatusName;
using Library::Extensions::InvalidResponseError;

// Tests only that the key is present, so a token the service no longer accepts still counts.
bool HasToken() { return Engine::Prefs::HasKey(Library::EncyptionPrefs::TokenKey); }

std::optional<ApiErrorResponse> ReadError(const RestResponse& response) {
    return ApiErrorResponse::FromBody(response.Content);
}

void Warn(std::string_view label, std::string_view what, std::string_view value) {
    std::string line = "[";
    line += label;
    line += "] ";
    line += what;
    line += value;
    Engine::Log::Warning(line);
}

// Takes the record already read, so a caller that had to check its result code first does not
// parse the body twice.
void LogStandardFailure(std::string_view label, const RestResponse& response,
                        const std::optional<ApiErrorResponse>& error) {
    if (error) {
        Warn(label, "Error Code: ", error->Message());
        Warn(label, "Error Message: ", error->Message());
    } else {
        Warn(label, "HttpStatusCode: ", HttpStatusName(response.StatusCode));
        Warn(label, "Response: ", response.Content);
    }
}

void StandardFailure(std::string_view label, const RestResponse& response) {
    // The record is read before anything is logged, so if ReadError throws, no line is written.
    LogStandardFailure(label, response, ReadError(response));
}

void LogStatusAndContent(std::string_view label, const RestResponse& response) {
    Warn(label, "HttpStatusCode: ", HttpStatusName(response.StatusCode));
    Warn(label, "Content: ", response.Content);
}

nlohmann::json SuccessObject(const RestResponse& response) {
    return Library::Extensions::ParseJsonObject(response.Content, "answer");
}

bool BoolMember(const nlohmann::json& object, std::string_view name) {
    const nlohmann::json* v = Library::Extensions::FindExact(object, name);
    if (!v || v->is_null()) return false;
    if (!v->is_boolean()) throw InvalidResponseError("\"" + std::string(name) + "\" is not a boolean");
    return v->get<bool>();
}

int64_t IntMember(const nlohmann::json& object, std::string_view name) {
    const nlohmann::json* v = Library::Extensions::FindExact(object, name);
    if (!v || v->is_null()) return 0;
    // The JSON library holds 3.0 as a float, so it is refused just like 3.5.
    if (!v->is_number_integer())
        throw InvalidResponseError("\"" + std::string(name) + "\" is not an integer");
    try {
        return v->get<int64_t>();
    } catch (const nlohmann::json::exception&) {
        throw InvalidResponseError("\"" + std::string(name) + "\" is out of range");
    }
}

std::optional<std::string> TextMember(const nlohmann::json& object, std::string_view name) {
    const nlohmann::json* v = Library::Extensions::FindExact(object, name);
    if (!v || v->is_null()) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    // Objects and arrays stop here, since dump would turn them into JSON text.
    if (v->is_structured()) throw InvalidResponseError("\"" + std::string(name) + "\" is not a text");
    return v->dump();  // a number or boolean, as its text
}

RestRequest JsonRequest(std::string resource, const nlohmann::ordered_json& body) {
    RestRequest request(std::move(resource));
    // Compact output, members in insertion order. The replace handler puts U+FFFD in place of
    // invalid UTF-8, where the default one would throw.
    request.AddJsonBody(body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    return request;
}

std::string EscapeComponent(std::string_view value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    // "." and ".." would be taken as path steps.
    if (value == "." || value == "..") return value == "." ? "%2E" : "%2E%2E";
    std::string out;
    // Unsigned, since a negative char would make c >> 4 a negative index into hex. A space (0x20)
    // gives the digits 2 and 0, so "a b" becomes "a%20b".
    for (unsigned char c : value) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace Brenvo::ApiRequests::detail
