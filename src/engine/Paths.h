#pragma once
// Where the game keeps its files: the persistent data folder (what a phone keeps for the app) and the
// folder of shipped assets.

#include <string>

namespace Engine {

class Paths {
public:
    // The persistent data folder, without a trailing slash. Game code appends names that begin with "/".
    // Default: $XDG_DATA_HOME/brenvo or ~/.local/share/brenvo. Created on first use.
    static const std::string& PersistentDataPath();
    static void SetPersistentDataPath(const std::string& path);

    // The assets folder (scenes, config, words, fonts, sounds). Default: the build's assets folder,
    // overridable with BRENVO_ASSETS.
    static const std::string& AssetsPath();
    static void SetAssetsPath(const std::string& path);
    static std::string Asset(const std::string& relative) { return AssetsPath() + "/" + relative; }
};

}  // namespace Engine
