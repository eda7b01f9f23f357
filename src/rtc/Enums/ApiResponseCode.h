/*
 * Defines the result codes shared by client and server and turns them into readable names. The
 * numbers are the contract between both sides, while the names serve only as text.
 */
#pragma once
// Result codes of the realtime server's HTTP side. They travel as their numbers. Header-only: the
// realtime server uses these same definitions and links no client library.

#include <cstdint>
#include <string>

namespace BrenvoRtc::Enums {

// Changing a number breaks the exchange with a peer built on the old one. Success is 1 and Failed
// is 0, with the other codes negative, so compare with Success instead of testing for zero or
// non-zero.
enum class ApiResponseCode : int32_t {
    Failed = 0,
    Success = 1,
    MissingField = -1,
    EmptyBody = -2,
    AccessDenied = -3,
    ServerError = -4,
    ClientNotFound = -100,
    ClientAlreadyInChannel = -101,
    ClientDoesNotSubscriberOfThisChannel = -102,
    ThisMemoryKeyIsPrivate = -103,
    MemoryKeyExistsInClientMemory = -104,
    MemoryKeyNotFound = -105,
    ChannelNotFound = -106,
    MicroServiceNotFound = -200,
    // CallFunction also produces this value itself when the HTTP status is a failure.
    MicroServiceFunctionNotFound = -201,
    // CallFunctionAsReflection returns this when no local handler is registered for the function.
    MicroServiceFunctionDosntDeclare = -299,
};

// The member's name ("MicroServiceFunctionNotFound"); the number as text for a value with no member.
inline std::string ToString(ApiResponseCode code) {
    switch (code) {
        case ApiResponseCode::Failed:
            return "Failed";
        case ApiResponseCode::Success:
            return "Success";
        case ApiResponseCode::MissingField:
            return "MissingField";
        case ApiResponseCode::EmptyBody:
            return "EmptyBody";
        case ApiResponseCode::AccessDenied:
            return "AccessDenied";
        case ApiResponseCode::ServerError:
            return "ServerError";
        case ApiResponseCode::ClientNotFound:
            return "ClientNotFound";
        case ApiResponseCode::ClientAlreadyInChannel:
            return "ClientAlreadyInChannel";
        case ApiResponseCode::ClientDoesNotSubscriberOfThisChannel:
            return "ClientDoesNotSubscriberOfThisChannel";
        case ApiResponseCode::ThisMemoryKeyIsPrivate:
            return "ThisMemoryKeyIsPrivate";
        case ApiResponseCode::MemoryKeyExistsInClientMemory:
            return "MemoryKeyExistsInClientMemory";
        case ApiResponseCode::MemoryKeyNotFound:
            return "MemoryKeyNotFound";
        case ApiResponseCode::ChannelNotFound:
            return "ChannelNotFound";
        case ApiResponseCode::MicroServiceNotFound:
            return "MicroServiceNotFound";
        case ApiResponseCode::MicroServiceFunctionNotFound:
            return "MicroServiceFunctionNotFound";
        case ApiResponseCode::MicroServiceFunctionDosntDeclare:
            return "MicroServiceFunctionDosntDeclare";
    }
    // The enum has a fixed int32_t base, so a cast from any number in that range is valid even
    // without a member; -150 gives "-150".
    return std::to_string(static_cast<int32_t>(code));
}

}  // namespace BrenvoRtc::Enums
