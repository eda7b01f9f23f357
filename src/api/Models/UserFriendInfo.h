#pragma once
// Another player's summary, as the online duel shows its opponent.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace Brenvo::Models {

class UserFriendInfo {
public:
    int64_t Id = 0;
    std::string Username;
    std::string DisplayName;
    std::string Avatar;
    int Level = 0;
    bool IsOnline = false;
    std::string NetId;

    // Names match ignoring letter case; missing or null members keep their defaults.
    static UserFriendInfo FromJson(const nlohmann::json& j);
};

}  // namespace Brenvo::Models
