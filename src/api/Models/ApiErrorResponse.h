#pragma once
// The body of a failed answer of the web service.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "api/Enums/ApiResult.h"

namespace Brenvo::Models {

class ApiErrorResponse {
public:
    Enums::ApiResult ResultCode = Enums::ApiResult::Failed;

    // The code's name, or its decimal number when it is not a named member.
    std::string Message() const;

    // The record of a failed answer's body: absent for an empty body (or JSON null). Throws
    // InvalidResponseError for a body that is not JSON or not an object.
    static std::optional<ApiErrorResponse> FromBody(const std::string& body);
    static ApiErrorResponse FromJson(const nlohmann::json& j);
};

}  // namespace Brenvo::Models
