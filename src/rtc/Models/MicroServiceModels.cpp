/*
 * Turns call arguments into named parameters, writes a call as JSON text and reads the answer's
 * JSON back into a flag and a result. ParamsOf builds the kind of list that ToString later writes,
 * while FromJson handles the way back on its own.
 */
#include "rtc/Errors.h"
#include "rtc/Internal/Json.h"
#include "rtc/Models/MicroServiceCallResult.h"
#include "rtc/Models/MicroServiceFunctionCall.h"

namespace BrenvoRTC::Models {

using BrenvoRtc::Internal::Json;

std::vector<MicroServiceFunctionParam> MicroServiceFunctionCall::ParamsOf(const JsonValue& param) {
    std::vector<MicroServiceFunctionParam> params;
    // Null has to be tested first, because the object check below would reject it.
    if (param.IsNull()) return params;
    if (!param.IsObject())
        throw std::invalid_argument("micro-service parameters must be written as a JSON object");
    const Json& object = param.Raw();
    for (auto it = object.begin(); it != object.end(); ++it)
        params.push_back({it.key(), JsonValue(it.value())});
    return params;
}

std::string MicroServiceFunctionCall::ToString() const {
    Json json = Json::object();
    json["MicroServiceName"] = MicroServiceName;
    json["ModuleName"] = ModuleName;
    json["FunctionName"] = FunctionName;
    // The list is written even when there are no parameters, as []. A parameter x with the value 5
    // becomes {"ParameterName":"x","Value":5}.
    Json list = Json::array();
    for (const auto& p : Params) {
        Json entry = Json::object();
        entry["ParameterName"] = p.ParameterName;
        entry["Value"] = p.Value.Raw();
        list.push_back(std::move(entry));
    }
    json["Params"] = std::move(list);
    return BrenvoRtc::Internal::Dump(json);
}

MicroServiceCallResult MicroServiceCallResult::FromJson(const JsonValue& body) {
    if (!body.IsObject()) throw BrenvoRtc::ConversionError("a call result must be a JSON object");
    MicroServiceCallResult result;
    // A missing or null "Success" leaves the flag false, while any other non-boolean, such as 1,
    // makes AsBool throw.
    if (const auto success = body.Member("Success"); success && !success->IsNull())
        result.Success = success->AsBool();
    if (const auto value = body.Member("Result")) result.Result = *value;
    return result;
}

}  // namespace BrenvoRTC::Models
