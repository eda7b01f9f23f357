#pragma once
// The application's configuration record (assets/config/game.json): the web service, the realtime
// server, the build number and the addresses and identifiers of the store, social media and ads.

#include <string>

namespace Brenvo {

class GameConfiguration {
public:
    int androidBundleVersion = 0;
    bool ignoreCheckUpdate = false;
    std::string apiUrl;
    std::string rtcServerAddress;
    int rtcServerPort = 0;
    int rtcApiPort = 0;
    int rtcUdpPort = 0;

    std::string storeBaseUrl;  // the update box opens storeBaseUrl + "/" + applicationId
    std::string applicationId;
    std::string socialMediaUrl;
    std::string socialMediaRewardReason;
    std::string adAppId;
    std::string adRewardedPlacementId;
    std::string adInterstitialPlacementId;
    double adLoadSeconds = 1.0;    // the advertising service's load time
    double adVideoSeconds = 15.0;  // the rewarded video's length
    bool adFailToLoad = false;     // every advertisement fails to load

    // Throws std::runtime_error naming `origin` for text that is not a valid record.
    static GameConfiguration FromJsonText(const std::string& text, const std::string& origin);
    static GameConfiguration LoadFromFile(const std::string& path);
};

}  // namespace Brenvo
