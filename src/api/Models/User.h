#pragma once
// The web service's user record: the sign-up body and the element of user lists.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "api/Enums/ServerGender.h"
#include "api/Models/Timestamp.h"

namespace Brenvo::Models {

class User {
public:
    int64_t Id = 0;
    std::string UserName;
    std::string Password;  // MD5 text; only sent at sign-up
    std::string DisplayName;
    std::string Email;
    std::string PhoneNumber;
    int UserLevel = 0;
    int Xp = 0;
    int Coin = 0;
    std::string Avatar;
    Enums::ServerGender Sex = Enums::ServerGender::Male;
    bool OtpEnabled = false;
    bool IsBanned = false;
    bool IsActivated = false;
    Timestamp CreatedAt = MinTimestamp();
    std::optional<Timestamp> UpdatedAt;
    bool IsOnline = false;
    std::string NetId;

    User() = default;
    User(std::string userName, std::string password, std::string displayName, int userLevel, int xp,
         Enums::ServerGender gender);

    // Every member in declaration order; empty texts (never set) as null.
    std::string ToJson() const;
    // Member names match ignoring letter case; unknown members are ignored, missing or null ones keep
    // their defaults. Throws InvalidResponseError for a value of the wrong type.
    static User FromJson(const nlohmann::json& j);
};

}  // namespace Brenvo::Models
