#pragma once
// The configuration access point: publishes the configuration record to the whole program and builds
// a ready REST client for each web-service call.
//
// The record comes from the component's own `currentConfigObjectFile` when the first scene assigns
// one, otherwise from assets/config/game.json (or the file named by --config / BRENVO_CONFIG); then
// the environment (BRENVO_API_URL, BRENVO_RTC_HOST, BRENVO_RTC_PORT, BRENVO_RTC_API_PORT) and last the
// command-line values handed to SetOverrides take precedence.

#include <optional>
#include <string>

#include "api/Enums/DeviceType.h"
#include "api/GameConfiguration.h"
#include "api/Library/RestClient.h"
#include "engine/Object.h"

namespace Brenvo {

struct ConfigOverrides {
    std::optional<std::string> configFile;
    std::optional<std::string> apiUrl;
    std::optional<std::string> rtcHost;
    std::optional<int> rtcPort;
    std::optional<int> rtcApiPort;

    // From BRENVO_CONFIG, BRENVO_API_URL, BRENVO_RTC_HOST, BRENVO_RTC_PORT, BRENVO_RTC_API_PORT.
    // Throws std::runtime_error for a port that is not a number from 1 to 65535.
    static ConfigOverrides FromEnvironment();
    // Values set in `later` win.
    void MergeFrom(const ConfigOverrides& later);
    void ApplyTo(GameConfiguration& config) const;
};

class GameConfig : public Engine::Component {
public:
    std::optional<GameConfiguration> currentConfigObjectFile;

    void Awake() override;

    static bool Configured() { return configured_; }
    // The configuration in force; throws std::logic_error before Configured.
    static const GameConfiguration& Data();
    // Publishes `config` as the configuration in force (tools and tests without a first scene).
    static void Configure(GameConfiguration config);
    static void ResetForTests();

    // Command-line values (the client's main passes its flags); they win over the environment.
    static void SetOverrides(ConfigOverrides overrides);
    // The file (or the asset), then the environment, then the command-line values.
    static GameConfiguration LoadConfiguration();

    static std::string DeviceId();
    static Enums::DeviceType DeviceType();
    static std::string DeviceName();
    // The stored login token, when there is one that can go into a header line.
    static std::optional<std::string> BearerToken();

    // A client bound to the web service with the "deviceId" header and, when `useAuthentication` and a
    // token is stored, the bearer token. Throws std::logic_error before Configured.
    static Library::RestClient GetApiClient(bool useAuthentication);

private:
    static inline bool configured_ = false;
    static inline std::optional<GameConfiguration> data_;
    static inline ConfigOverrides commandLine_;
};

}  // namespace Brenvo
