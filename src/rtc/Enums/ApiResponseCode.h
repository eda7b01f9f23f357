#pragma once
// Result codes of the realtime server's HTTP side. They travel as their numbers.

#include <cstdint>
#include <string>

namespace BrenvoRtc::Enums {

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
    MicroServiceFunctionNotFound = -201,
    MicroServiceFunctionDosntDeclare = -299,
};

// The member's name ("MicroServiceFunctionNotFound"); the number as text for a value with no member.
std::string ToString(ApiResponseCode code);

}  // namespace BrenvoRtc::Enums
