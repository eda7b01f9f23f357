#pragma once
// Requests about the service itself: the VPN check, the service's version and the client version check.

#include <optional>
#include <string>

#include "engine/Task.h"

namespace Brenvo::ApiRequests {

class GlobalRequests {
public:
    static Engine::Task<bool> CheckHaveVpn();
    static Engine::Task<std::optional<std::string>> GetCurrentVersion();
    // True only when the service answers "isValid": true for this build number.
    static Engine::Task<bool> ValidateClientVersion(int appBundle);
    // The same question; nullopt when the service gave no answer (unreachable, or failed the request),
    // which says nothing about the build.
    static Engine::Task<std::optional<bool>> CheckClientVersion(int appBundle);
};

}  // namespace Brenvo::ApiRequests
