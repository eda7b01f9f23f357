/*
 * Maps each result code to the spelling of its enumerator, for text output rather than for the
 * wire, where the number is used. The switch has no default, which lets a compiler with switch
 * warnings point out a member added to the enum but not here.
 */
#include "rtc/Enums/ApiResponseCode.h"

namespace BrenvoRtc::Enums {

std::string ToString(ApiResponseCode code) {
    switch (code) {
        case ApiResponseCode::Failed: return "Failed";
        case ApiResponseCode::Success: return "Success";
        case ApiResponseCode::MissingField: return "MissingField";
        case ApiResponseCode::EmptyBody: return "EmptyBody";
        case ApiResponseCode::AccessDenied: return "AccessDenied";
        case ApiResponseCode::ServerError: return "ServerError";
        case ApiResponseCode::ClientNotFound: return "ClientNotFound";
        case ApiResponseCode::ClientAlreadyInChannel: return "ClientAlreadyInChannel";
        case ApiResponseCode::ClientDoesNotSubscriberOfThisChannel: return "ClientDoesNotSubscriberOfThisChannel";
        case ApiResponseCode::ThisMemoryKeyIsPrivate: return "ThisMemoryKeyIsPrivate";
        case ApiResponseCode::MemoryKeyExistsInClientMemory: return "MemoryKeyExistsInClientMemory";
        case ApiResponseCode::MemoryKeyNotFound: return "MemoryKeyNotFound";
        case ApiResponseCode::ChannelNotFound: return "ChannelNotFound";
        case ApiResponseCode::MicroServiceNotFound: return "MicroServiceNotFound";
        case ApiResponseCode::MicroServiceFunctionNotFound: return "MicroServiceFunctionNotFound";
        case ApiResponseCode::MicroServiceFunctionDosntDeclare: return "MicroServiceFunctionDosntDeclare";
    }
    // Reached only by a value that matches no enumerator, so an unknown code keeps its number: 7
    // becomes "7".
    return std::to_string(static_cast<int32_t>(code));
}

}  // namespace BrenvoRtc::Enums
