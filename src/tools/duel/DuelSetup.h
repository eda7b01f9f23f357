#pragma once
// What brenvo-duel plays: the rules given on its command line, or a campaign level, turned into the
// scene parameters the duel screen reads.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "scenedata/Intent.h"

namespace Brenvo::Tools {

struct DuelOptions {
    std::string dataDir;
    std::string level;  // a campaign level id; empty: the explicit rules below
    std::string mode = "survival";
    int target = 60;
    float turnSeconds = 15;
    int minLength = -1;
    std::string excluded;  // letters, UTF-8
    bool hard = false;
    bool autoplay = false;
    std::optional<uint64_t> seed;
};

// A problem with the command line or the data it names; the message is one English line.
class DuelSetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The letters of a --excluded value; blanks and commas between them are ignored.
std::vector<char16_t> ParseLetters(const std::string& utf8);

DataHolder::Intent RulesIntent(const DuelOptions& options);
// The intent a level card of the campaign screen builds, for a level of the shipped campaign.
DataHolder::Intent LevelIntent(const std::string& levelId);

}  // namespace Brenvo::Tools
