/*
 * Reads the error record of a failed answer and turns its code into text. FromBody filters out
 * blank and null bodies, parses the rest and passes it to FromJson, which accepts the code as an
 * integer, a name or a decimal text. Other forms of the code are raised as InvalidResponseError.
 */
#include "api/Models/ApiErrorResponse.h"

#include "api/Library/Extensions/JsonExtensions.h"

namespace Brenvo::Models {

using Library::Extensions::InvalidResponseError;

std::string ApiErrorResponse::Message() const {
    if (auto name = Enums::ApiResultName(ResultCode)) return *name;
    return std::to_string(static_cast<int>(ResultCode));
}

ApiErrorResponse ApiErrorResponse::FromJson(const nlohmann::json& j) {
    if (!j.is_object()) throw InvalidResponseError("the error record is not a JSON object");
    ApiErrorResponse r;
    // Replaces the member default Failed, so a record whose code is missing or null reads as 0.
    r.ResultCode = static_cast<Enums::ApiResult>(0);
    const nlohmann::json* code = Library::Extensions::FindInsensitive(j, "ResultCode");
    if (!code || code->is_null()) return r;
    if (code->is_number_integer()) {
        r.ResultCode = static_cast<Enums::ApiResult>(code->get<int64_t>());
    } else if (code->is_string()) {
        const std::string text = code->get<std::string>();
        if (auto named = Enums::ApiResultFromName(text)) {
            r.ResultCode = *named;
        } else {
            try {
                size_t used = 0;
                const int value = std::stoi(text, &used);
                // stoi stops at the first non-digit, so "12x" gives used = 2 against a size of 3.
                // This exception derives from runtime_error and so passes the catch below, which
                // takes stoi's invalid_argument and out_of_range.
                if (used != text.size()) throw InvalidResponseError("bad ResultCode");
                r.ResultCode = static_cast<Enums::ApiResult>(value);
            } catch (const std::logic_error&) {
                throw InvalidResponseError("the error record's ResultCode is not a result code");
            }
        }
    } else {
        throw InvalidResponseError("the error record's ResultCode is not a result code");
    }
    return r;
}

std::optional<ApiErrorResponse> ApiErrorResponse::FromBody(const std::string& body) {
    if (body.find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
    const nlohmann::json j = Library::Extensions::ParseJson(body, "error answer");
    if (j.is_null()) return std::nullopt;
    return FromJson(j);
}

}  // namespace Brenvo::Models
