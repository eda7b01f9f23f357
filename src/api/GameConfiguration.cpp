/*
 * Turns JSON text into the configuration record. A field that the text leaves out keeps the
 * default from its declaration, while a wrong type or a number out of range ends the load with a
 * std::runtime_error that begins with the origin, which is the path for a file. The ranges are
 * checked after all fields are read.
 */
#include "api/GameConfiguration.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/AtomicFile.h"

namespace Brenvo {
namespace {

using nlohmann::json;

template <typename T>
void Take(const json& j, const char* name, T& out, const std::string& origin) {
    const auto it = j.find(name);
    // A null is treated like a missing key and leaves `out` at its default, so a misspelled key
    // raises no error either.
    if (it == j.end() || it->is_null()) return;
    try {
        out = it->get<T>();
    } catch (const json::exception&) {
        throw std::runtime_error(origin + ": \"" + name + "\" has the wrong type");
    }
}

void CheckPort(int port, const char* name, const std::string& origin) {
    // Zero is accepted here, unlike in the environment variables, because it is the default of a
    // port that the text leaves out.
    if (port < 0 || port > 65535) throw std::runtime_error(origin + ": \"" + name + "\" is not a port");
}

}  // namespace

GameConfiguration GameConfiguration::FromJsonText(const std::string& text, const std::string& origin) {
    json j;
    try {
        j = json::parse(text);
    } catch (const json::exception&) {
        throw std::runtime_error(origin + ": not JSON");
    }
    // Without this test an array or a bare number would contain none of the keys and yield a
    // record made of defaults.
    if (!j.is_object()) throw std::runtime_error(origin + ": not a JSON object");
    GameConfiguration c;
    Take(j, "androidBundleVersion", c.androidBundleVersion, origin);
    Take(j, "ignoreCheckUpdate", c.ignoreCheckUpdate, origin);
    Take(j, "apiUrl", c.apiUrl, origin);
    Take(j, "rtcServerAddress", c.rtcServerAddress, origin);
    Take(j, "rtcServerPort", c.rtcServerPort, origin);
    Take(j, "rtcApiPort", c.rtcApiPort, origin);
    Take(j, "rtcUdpPort", c.rtcUdpPort, origin);
    Take(j, "storeBaseUrl", c.storeBaseUrl, origin);
    Take(j, "applicationId", c.applicationId, origin);
    Take(j, "socialMediaUrl", c.socialMediaUrl, origin);
    Take(j, "socialMediaRewardReason", c.socialMediaRewardReason, origin);
    Take(j, "adAppId", c.adAppId, origin);
    Take(j, "adRewardedPlacementId", c.adRewardedPlacementId, origin);
    Take(j, "adInterstitialPlacementId", c.adInterstitialPlacementId, origin);
    Take(j, "adLoadSeconds", c.adLoadSeconds, origin);
    Take(j, "adVideoSeconds", c.adVideoSeconds, origin);
    Take(j, "adFailToLoad", c.adFailToLoad, origin);
    // Loading may take 0 seconds, but a video lasts at least 1, so 0.5 is refused for it.
    if (c.adLoadSeconds < 0 || c.adVideoSeconds < 1)
        throw std::runtime_error(origin + ": the ad times are out of range");
    CheckPort(c.rtcServerPort, "rtcServerPort", origin);
    CheckPort(c.rtcApiPort, "rtcApiPort", origin);
    CheckPort(c.rtcUdpPort, "rtcUdpPort", origin);
    return c;
}

GameConfiguration GameConfiguration::LoadFromFile(const std::string& path) {
    std::string text;
    if (!Engine::ReadWholeFile(path, text))
        throw std::runtime_error(path + ": cannot read the configuration");
    return FromJsonText(text, path);
}

}  // namespace Brenvo
