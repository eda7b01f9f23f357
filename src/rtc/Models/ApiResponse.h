#pragma once
// The body of every answer of the realtime server's HTTP side.

#include <optional>
#include <string>
#include <string_view>

#include "rtc/Enums/ApiResponseCode.h"
#include "rtc/Models/JsonValue.h"

namespace BrenvoRTC::Models {

class ApiResponse {
public:
    BrenvoRtc::Enums::ApiResponseCode Code = BrenvoRtc::Enums::ApiResponseCode::Failed;
    JsonValue Body;
    std::optional<std::string> CodeMessage;

    // Reads an answer body; member names match without regard to case. Nothing for an empty body or the
    // JSON null; throws BrenvoRtc::ConversionError for text that is not JSON of an object.
    static std::optional<ApiResponse> Parse(std::string_view text);
    std::string ToString() const;  // compact JSON: "Code", "Body", "CodeMessage"
};

}  // namespace BrenvoRTC::Models
