#include "server/realtime/ApiResponseCode.h"

namespace BrenvoServer {

const char* ApiResponseCodeName(ApiResponseCode code) {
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
    return "Failed";
}

int HttpStatusFor(ApiResponseCode code) {
    switch (code) {
        case ApiResponseCode::Success: return 200;
        case ApiResponseCode::AccessDenied:
        case ApiResponseCode::ThisMemoryKeyIsPrivate: return 403;
        case ApiResponseCode::ClientNotFound:
        case ApiResponseCode::ChannelNotFound:
        case ApiResponseCode::MemoryKeyNotFound:
        case ApiResponseCode::MicroServiceNotFound:
        case ApiResponseCode::MicroServiceFunctionNotFound:
        case ApiResponseCode::MicroServiceFunctionDosntDeclare: return 404;
        case ApiResponseCode::ClientAlreadyInChannel:
        case ApiResponseCode::ClientDoesNotSubscriberOfThisChannel:
        case ApiResponseCode::MemoryKeyExistsInClientMemory: return 409;
        case ApiResponseCode::ServerError: return 500;
        case ApiResponseCode::Failed:
        case ApiResponseCode::MissingField:
        case ApiResponseCode::EmptyBody: return 400;
    }
    return 400;
}

}  // namespace BrenvoServer
