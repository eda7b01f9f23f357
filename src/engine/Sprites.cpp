/*
 * Answers lookups by picture name from a table parsed out of a JSON file on first use. Find() and
 * Names() share one catalogue, take its mutex and load it if the loaded flag is down; Reload()
 * only empties it and lowers the flag, so the next lookup does the parsing.
 */
#include "engine/Sprites.h"

#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Paths.h"

namespace Engine {
namespace {

struct Catalogue {
    std::mutex mutex;
    bool loaded = false;
    std::map<std::string, SpriteInfo> sprites;
};

Catalogue& Cat() {
    static Catalogue c;
    return c;
}

// Accepts the build's { "sprites": { "name": { "file", "width", "height" } }, "groups": ... },
// a plain { "name": { ... } } map, or [ { "name": ..., ... } ].
void Load(Catalogue& c) {
    // Set before the file is opened, so a missing or malformed catalogue is tried once and not on
    // every lookup until Reload().
    c.loaded = true;
    const std::string path = Paths::Asset("sprites/sprites.json");
    std::ifstream in(path);
    if (!in) return;
    try {
        nlohmann::json j = nlohmann::json::parse(in);
        auto add = [&](const std::string& name, const nlohmann::json& v) {
            SpriteInfo info;
            info.name = name;
            info.file = v.value("file", "");
            info.width = v.value("width", 0);
            info.height = v.value("height", 0);
            // A name that occurs twice keeps its last entry.
            c.sprites[name] = info;
        };
        if (j.is_object() && j.contains("sprites") && j["sprites"].is_object()) {
            // The build's catalogue: files are named relative to the sprites folder.
            for (auto& [k, v] : j["sprites"].items()) {
                if (!v.is_object()) continue;
                add(k, v);
                c.sprites[k].file = "sprites/" + c.sprites[k].file;
            }
        } else if (j.is_object()) {
            for (auto& [k, v] : j.items())
                if (v.is_object()) add(k, v);
        } else if (j.is_array()) {
            for (auto& v : j)
                if (v.is_object() && v.contains("name")) add(v["name"].get<std::string>(), v);
        }
    } catch (const std::exception& e) {
        // Entries added before the exception stay in the map, so a bad entry midway leaves a
        // partly filled catalogue.
        Log::Error("[Sprites] " + path + ": " + e.what());
    }
}

}  // namespace

const SpriteInfo* Sprites::Find(const std::string& name) {
    Catalogue& c = Cat();
    std::lock_guard lock(c.mutex);
    if (!c.loaded) Load(c);
    auto it = c.sprites.find(name);
    // The pointer leads into the map and outlives the lock: it is valid only until Reload() clears
    // the entries, so don't store it.
    return it == c.sprites.end() ? nullptr : &it->second;
}

std::vector<std::string> Sprites::Names() {
    Catalogue& c = Cat();
    std::lock_guard lock(c.mutex);
    if (!c.loaded) Load(c);
    std::vector<std::string> names;
    for (const auto& [k, v] : c.sprites) names.push_back(k);
    return names;
}

void Sprites::Reload() {
    Catalogue& c = Cat();
    std::lock_guard lock(c.mutex);
    c.sprites.clear();
    c.loaded = false;
}

}  // namespace Engine
