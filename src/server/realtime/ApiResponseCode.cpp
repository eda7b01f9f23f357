/*
 * Maps result codes to HTTP statuses in one switch, where codes of the same kind share a status.
 */
#include "server/realtime/ApiResponseCode.h"

namespace BrenvoServer {

int HttpStatusFor(ApiResponseCode code) {
    switch (code) {
        case ApiResponseCode::Success:
            return 200;
        case ApiResponseCode::AccessDenied:
        case ApiResponseCode::ThisMemoryKeyIsPrivate:
            return 403;
        case ApiResponseCode::ClientNotFound:
        case ApiResponseCode::ChannelNotFound:
        case ApiResponseCode::MemoryKeyNotFound:
        case ApiResponseCode::MicroServiceNotFound:
        case ApiResponseCode::MicroServiceFunctionNotFound:
        case ApiResponseCode::MicroServiceFunctionDosntDeclare:
            return 404;
        case ApiResponseCode::ClientAlreadyInChannel:
        case ApiResponseCode::ClientDoesNotSubscriberOfThisChannel:
        case ApiResponseCode::MemoryKeyExistsInClientMemory:
            return 409;
        case ApiResponseCode::ServerError:
            return 500;
        case ApiResponseCode::Failed:
        case ApiResponseCode::MissingField:
        case ApiResponseCode::EmptyBody:
            return 400;
    }
    // Reached only by a value that matches no case, such as a number cast to the enumeration. The
    // switch has no default, so a compiler that warns about unhandled enumerators can point out a
    // newly added code.
    return 400;
}

}  // namespace BrenvoServer
