#pragma once
// A request to run a function of a micro-service on the realtime server.

#include <string>
#include <vector>

#include "rtc/Models/JsonValue.h"

namespace BrenvoRTC::Models {

struct MicroServiceFunctionParam {
    std::string ParameterName;
    JsonValue Value;
};

struct MicroServiceFunctionCall {
    std::string MicroServiceName;
    std::string ModuleName;
    std::string FunctionName;
    std::vector<MicroServiceFunctionParam> Params;

    // One parameter per member of `param`, in the members' order; none for null. Throws
    // std::invalid_argument when `param` is neither null nor a JSON object.
    static std::vector<MicroServiceFunctionParam> ParamsOf(const JsonValue& param);
    // Compact JSON with the members "MicroServiceName", "ModuleName", "FunctionName", "Params".
    std::string ToString() const;
};

}  // namespace BrenvoRTC::Models
