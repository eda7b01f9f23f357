#pragma once
// What a micro-service function answered.

#include "rtc/Models/JsonValue.h"

namespace BrenvoRTC::Models {

struct MicroServiceCallResult {
    bool Success = false;
    JsonValue Result;

    // Reads {"Success": …, "Result": …} with member names matched without regard to case. Throws
    // BrenvoRtc::ConversionError for null or anything that is not such an object.
    static MicroServiceCallResult FromJson(const JsonValue& body);
};

}  // namespace BrenvoRTC::Models
