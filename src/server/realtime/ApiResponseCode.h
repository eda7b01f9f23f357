#pragma once
// Result codes of the realtime server's HTTP side, as clients read them from "Code".

#include <cstdint>

namespace BrenvoServer {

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

// The member's name, sent as "CodeMessage".
const char* ApiResponseCodeName(ApiResponseCode code);

// The HTTP status that goes with a code. Clients read the code from the body; the status matters to them
// only for the online count and micro-service calls.
int HttpStatusFor(ApiResponseCode code);

}  // namespace BrenvoServer
