#pragma once
// The computer opponent's name and sex, and the list free play picks its opponent from.

#include <string>
#include <vector>

namespace Brenvo::Models {

struct botInfo {
    std::string name;
    bool isMale = true;
    bool operator==(const botInfo&) const = default;
};

struct BotName {
    std::vector<botInfo> botNames;
};

}  // namespace Brenvo::Models
