/*
 * Maps the names used in game.json to members of GameSettings, with one table serving both
 * directions. Each entry pairs a writer with a reader that checks type and range before it
 * assigns. LoadGameSettings walks the table to write the current values when the file cannot be
 * opened; otherwise it walks the file's members and looks each one up in the table. Times are
 * seconds in the file and whole milliseconds in memory. A member without an entry, such as
 * wordsFile, cannot be set from the file.
 */
#include "server/common/GameSettings.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace BrenvoServer {

namespace {

using nlohmann::ordered_json;

struct Field {
    std::function<ordered_json(const GameSettings&)> write;
    std::function<void(const ordered_json&, GameSettings&)> read;  // throws on a wrong type
};

// Accepts more than 0 and at most 86400 seconds, fractions included: 2.5 in the file is stored as
// 2500 and written back as 2.5.
Field Seconds(int GameSettings::*member) {
    return {[member](const GameSettings& s) { return ordered_json(s.*member / 1000.0); },
            [member](const ordered_json& v, GameSettings& s) {
                if (!v.is_number() || v.get<double>() <= 0 || v.get<double>() > 86400)
                    throw std::invalid_argument("");
                s.*member = static_cast<int>(std::lround(v.get<double>() * 1000));
            }};
}

// As Seconds, and 0 allowed: the feature is off.
Field SecondsOrOff(int GameSettings::*member) {
    Field field = Seconds(member);
    // The plain reader is copied into the capture before field.read is replaced, so values other
    // than 0 still get its checks.
    field.read = [member, read = field.read](const ordered_json& v, GameSettings& s) {
        if (v.is_number() && v.get<double>() == 0) {
            s.*member = 0;
            return;
        }
        read(v, s);
    };
    return field;
}

Field Count(int GameSettings::*member) {
    return {[member](const GameSettings& s) { return ordered_json(s.*member); },
            [member](const ordered_json& v, GameSettings& s) {
                // Only JSON integers pass, so 10.0 is refused. The range is tested on 64 bits
                // before the value is narrowed to int.
                if (!v.is_number_integer() || v.get<int64_t>() < 1 || v.get<int64_t>() > 1000000)
                    throw std::invalid_argument("");
                s.*member = v.get<int>();
            }};
}

Field Text(std::string GameSettings::*member) {
    return {[member](const GameSettings& s) { return ordered_json(s.*member); },
            [member](const ordered_json& v, GameSettings& s) {
                if (!v.is_string()) throw std::invalid_argument("");
                s.*member = v.get<std::string>();
            }};
}

// Built once, on the first call. The order here is the order in a newly written file, since
// ordered_json keeps insertion order.
const std::vector<std::pair<std::string, Field>>& Fields() {
    static const std::vector<std::pair<std::string, Field>> fields = {
        {"queueWaitSeconds", Seconds(&GameSettings::queueWaitMs)},
        {"requestLifetimeSeconds", Seconds(&GameSettings::requestLifetimeMs)},
        {"challengesPerMinute", Count(&GameSettings::challengesPerMinute)},
        {"readyWaitSeconds", Seconds(&GameSettings::readyWaitMs)},
        {"classicTurnSeconds", Seconds(&GameSettings::classicTurnMs)},
        {"classicTargetScore", Count(&GameSettings::classicTargetScore)},
        {"deathMatchTurnSeconds", Seconds(&GameSettings::deathMatchTurnMs)},
        {"seatGraceSeconds", SecondsOrOff(&GameSettings::seatGraceMs)},
        {"minWordLength", Count(&GameSettings::minWordLength)},
        {"excludedLetters", Text(&GameSettings::excludedLetters)},
        {"classicRule", Text(&GameSettings::classicRule)},
        {"deathMatchRule", Text(&GameSettings::deathMatchRule)},
        {"ratingWindowPoints", Count(&GameSettings::ratingWindowPoints)},
        {"ratingWindowPointsPerSecond", Count(&GameSettings::ratingWindowPointsPerSecond)},
    };
    return fields;
}

}  // namespace

void LoadGameSettings(const std::string& dataDir, GameSettings& settings) {
    const auto path = std::filesystem::path(dataDir) / "game.json";
    std::ifstream in(path);
    if (!in) {
        ordered_json defaults = ordered_json::object();
        for (const auto& [name, field] : Fields()) defaults[name] = field.write(settings);
        std::filesystem::create_directories(dataDir);
        std::ofstream(path) << defaults.dump(2) << '\n';
        return;
    }
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, a syntax error gives a discarded value, which the next check reports
    // together with the file's path.
    const auto doc = ordered_json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        throw std::runtime_error(path.string() + " is not a JSON object");
    // Settings are assigned one by one: names the file leaves out keep their values, and those
    // read before a throw stay changed.
    for (const auto& [name, value] : doc.items()) {
        const Field* field = nullptr;
        for (const auto& [known, f] : Fields())
            if (known == name) field = &f;
        if (!field) throw std::runtime_error(path.string() + ": unknown setting \"" + name + "\"");
        try {
            // The readers throw without a message; the catch adds the path and the setting's name.
            field->read(value, settings);
        } catch (const std::exception&) {
            throw std::runtime_error(path.string() + ": setting \"" + name +
                                     "\" has a value of the wrong type or range");
        }
    }
}

}  // namespace BrenvoServer
