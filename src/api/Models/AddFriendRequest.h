#pragma once
// One friend request, named by its GUID.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "api/Models/Timestamp.h"
#include "api/Models/User.h"

namespace Brenvo::Models {

class AddFriendRequest {
public:
    std::string Id;  // 36-character hyphenated GUID text
    std::optional<int64_t> ApplicantId;
    std::optional<int64_t> TargetId;
    Timestamp CreatedAt = MinTimestamp();
    std::optional<User> Target;
    std::optional<User> Applicant;

    // Names match ignoring letter case; missing or null members stay absent or at their defaults.
    static AddFriendRequest FromJson(const nlohmann::json& j);
};

}  // namespace Brenvo::Models
