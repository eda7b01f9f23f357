/*
 * Converts between the server's answer envelope and its JSON text. Parse walks the members in
 * document order, matches names without regard to case and ignores unknown ones; ToString writes
 * the envelope back with fixed names. A member that is absent keeps its default, so an answer
 * without a code reads as Failed.
 */
#include "rtc/Models/ApiResponse.h"

#include "rtc/Errors.h"
#include "rtc/Internal/Json.h"

namespace BrenvoRTC::Models {

using BrenvoRtc::Internal::Json;

std::optional<ApiResponse> ApiResponse::Parse(std::string_view text) {
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return std::nullopt;
    Json json = BrenvoRtc::Internal::ParseNetworkJson(text);
    if (json.is_null()) return std::nullopt;
    if (!json.is_object()) throw BrenvoRtc::ConversionError("an answer must be a JSON object");
    ApiResponse response;
    for (auto it = json.begin(); it != json.end(); ++it) {
        const std::string& name = it.key();
        const Json& value = it.value();
        if (BrenvoRtc::Internal::EqualsIgnoreCase(name, "Code")) {
            const JsonValue code(value);
            // The value must be a whole number in the 32-bit range; null or text throws. The cast
            // does not check that the enumeration names the number.
            response.Code = static_cast<BrenvoRtc::Enums::ApiResponseCode>(code.AsInt32());
        } else if (BrenvoRtc::Internal::EqualsIgnoreCase(name, "Body")) {
            response.Body = JsonValue(value);
        } else if (BrenvoRtc::Internal::EqualsIgnoreCase(name, "CodeMessage")) {
            if (value.is_null())
                response.CodeMessage.reset();
            else if (value.is_string())
                response.CodeMessage = value.get<std::string>();
            else
                throw BrenvoRtc::ConversionError("CodeMessage is not text");
        }
    }
    return response;
}

std::string ApiResponse::ToString() const {
    Json json = Json::object();
    json["Code"] = static_cast<int32_t>(Code);
    json["Body"] = Body.Raw();
    // A missing message is written as null, so the output has the same three members each time.
    json["CodeMessage"] = CodeMessage ? Json(*CodeMessage) : Json(nullptr);
    return BrenvoRtc::Internal::Dump(json);
}

}  // namespace BrenvoRTC::Models
