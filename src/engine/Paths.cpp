/*
 * Works out the data and assets folders on first use and remembers them in function-local strings,
 * where empty means not set yet. A path set explicitly beforehand therefore wins over the
 * environment and the defaults.
 */
#include "engine/Paths.h"

#include <cstdlib>
#include <filesystem>

namespace Engine {
namespace {

std::string& DataPath() {
    static std::string path;
    return path;
}

std::string& AssetPath() {
    static std::string path;
    return path;
}

std::string DefaultDataPath() {
    // A variable that is set but empty counts as missing.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/brenvo";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/brenvo";
    return "./brenvo-data";
}

}  // namespace

const std::string& Paths::PersistentDataPath() {
    if (DataPath().empty()) SetPersistentDataPath(DefaultDataPath());
    return DataPath();
}

void Paths::SetPersistentDataPath(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // With an error code, a folder that cannot be created raises no exception; the path is stored
    // all the same.
    std::error_code ec;
    std::filesystem::create_directories(p, ec);
    DataPath() = p;
}

const std::string& Paths::AssetsPath() {
    if (AssetPath().empty()) {
        if (const char* env = std::getenv("BRENVO_ASSETS"); env && *env) {
            AssetPath() = env;
        } else {
#ifdef BRENVO_DEFAULT_ASSETS_DIR
            AssetPath() = BRENVO_DEFAULT_ASSETS_DIR;
#else
            AssetPath() = "assets";
#endif
        }
    }
    return AssetPath();
}

void Paths::SetAssetsPath(const std::string& path) { AssetPath() = path; }

}  // namespace Engine
