/*
 * Builds the configuration in force in layers: the assigned object or the file first, then the
 * environment, then the command line. Awake merges them and publishes the result in static data
 * that the whole program reads. SetOverrides has to run before that, because it only stores its
 * values and does not alter a published record. GetApiClient then makes a new client for each call
 * from that record, the device id and the stored token.
 */
#include "api/GameConfig.h"

#include <charconv>
#include <cstdlib>
#include <stdexcept>

#include "engine/Paths.h"
#include "engine/Platform.h"
#include "engine/Prefs.h"
#include "settings/EncyptionPrefs.h"

namespace Brenvo {
namespace {

std::optional<std::string> Env(const char* name) {
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as unset, so it cannot blank out a value from the
    // file.
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

std::optional<int> EnvPort(const char* name) {
    const auto text = Env(name);
    if (!text) return std::nullopt;
    int port = 0;
    const auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), port);
    // from_chars stops at the first character that is no digit without reporting an error, so the
    // end position is compared too: "80x" reads as 80 but is refused, as are "0" and "70000".
    if (ec != std::errc() || ptr != text->data() + text->size() || port < 1 || port > 65535)
        throw std::runtime_error(std::string(name) + " is not a port number");
    return port;
}

bool HasControlCharacters(const std::string& s) {
    // Reading the bytes as unsigned keeps those of non-ASCII text from turning negative and
    // passing for control characters.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

}  // namespace

ConfigOverrides ConfigOverrides::FromEnvironment() {
    ConfigOverrides o;
    o.configFile = Env("BRENVO_CONFIG");
    o.apiUrl = Env("BRENVO_API_URL");
    o.rtcHost = Env("BRENVO_RTC_HOST");
    o.rtcPort = EnvPort("BRENVO_RTC_PORT");
    o.rtcApiPort = EnvPort("BRENVO_RTC_API_PORT");
    return o;
}

void ConfigOverrides::MergeFrom(const ConfigOverrides& later) {
    if (later.configFile) configFile = later.configFile;
    if (later.apiUrl) apiUrl = later.apiUrl;
    if (later.rtcHost) rtcHost = later.rtcHost;
    if (later.rtcPort) rtcPort = later.rtcPort;
    if (later.rtcApiPort) rtcApiPort = later.rtcApiPort;
}

// configFile is left out because it selects the file and is no field of the record.
void ConfigOverrides::ApplyTo(GameConfiguration& config) const {
    if (apiUrl) config.apiUrl = *apiUrl;
    if (rtcHost) config.rtcServerAddress = *rtcHost;
    if (rtcPort) config.rtcServerPort = *rtcPort;
    if (rtcApiPort) config.rtcApiPort = *rtcApiPort;
}

void GameConfig::SetOverrides(ConfigOverrides overrides) { commandLine_ = std::move(overrides); }

GameConfiguration GameConfig::LoadConfiguration() {
    // Both override sources are merged before the file is read, since either one may name that
    // file.
    ConfigOverrides all = ConfigOverrides::FromEnvironment();
    all.MergeFrom(commandLine_);
    GameConfiguration config = GameConfiguration::LoadFromFile(
        all.configFile ? *all.configFile : Engine::Paths::Asset("config/game.json"));
    all.ApplyTo(config);
    return config;
}

void GameConfig::Awake() {
    GameConfiguration config;
    // An assigned object replaces the file altogether: configFile has no effect on this path,
    // while the other overrides still apply.
    if (currentConfigObjectFile) {
        config = *currentConfigObjectFile;
        ConfigOverrides all = ConfigOverrides::FromEnvironment();
        all.MergeFrom(commandLine_);
        all.ApplyTo(config);
    } else {
        config = LoadConfiguration();
    }
    Configure(std::move(config));
}

// The reference points into the shared record, so a later Configure changes what it shows and
// ResetForTests ends its life.
const GameConfiguration& GameConfig::Data() {
    if (!data_) throw std::logic_error("the game configuration is not loaded yet");
    return *data_;
}

void GameConfig::Configure(GameConfiguration config) {
    data_ = std::move(config);
    configured_ = true;
}

void GameConfig::ResetForTests() {
    data_.reset();
    configured_ = false;
    commandLine_ = {};
}

std::string GameConfig::DeviceId() { return Engine::Platform::DeviceUniqueIdentifier(); }

// This client stands in for the phone build, so the service sees the phone's device kind.
Enums::DeviceType GameConfig::DeviceType() { return Enums::DeviceType::Android; }

std::string GameConfig::DeviceName() { return Engine::Platform::DeviceModel(); }

Library::RestClient GameConfig::GetApiClient(bool useAuthentication) {
    Library::RestClient client(Data().apiUrl);
    client.AddDefaultHeader("deviceId", DeviceId());
    if (useAuthentication) {
        // Without a usable token the client is still returned, just with no bearer token set.
        if (auto token = BearerToken()) client.SetBearerToken(std::move(*token));
    }
    return client;
}

std::optional<std::string> GameConfig::BearerToken() {
    // Presence is checked on the stored settings themselves, so a removed token is never sent.
    if (!Engine::Prefs::HasKey(Library::EncyptionPrefs::TokenKey)) return std::nullopt;
    auto token = Library::EncyptionPrefs::GetEncryptedData(Library::EncyptionPrefs::TokenKey);
    // A token that would break the header line is not sent.
    if (!token || HasControlCharacters(*token)) return std::nullopt;
    return token;
}

}  // namespace Brenvo
