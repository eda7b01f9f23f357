#pragma once
// Campaign records from their JSON editor form. Member names are the records' field names; a missing
// member keeps the record's default. Excluded letters ("constant") are a string of letters or an array
// of one-letter strings; "mode" is the number or the name of the mode. Throws std::runtime_error naming
// the member on a value of the wrong kind.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "core/Rules/Level.h"
#include "core/Rules/LevelRule.h"
#include "core/Rules/botInfo.h"

namespace Brenvo::Models {

Level LevelFromJson(const nlohmann::json& j);
// `assetName` is used when the object has no "name" member.
LevelRule LevelRuleFromJson(const nlohmann::json& j, const std::string& assetName = "");
botInfo BotInfoFromJson(const nlohmann::json& j);
BotName BotNameFromJson(const nlohmann::json& j);  // {"botNames": [...]} or a bare array
// A campaign file: {"chapters": [...]} or a bare array of chapters, in play order.
std::vector<LevelRule> ChaptersFromJson(const nlohmann::json& j);
std::vector<LevelRule> LoadChaptersFile(const std::string& path);  // throws when unreadable

}  // namespace Brenvo::Models
