// The checks made before login: the service version, the minimum client build, and the VPN answer,
// which depends only on the configured address ranges and where the request came from.

#include "WebServerFixture.h"

namespace BrenvoTest {
namespace {

using nlohmann::json;

class GlobalTest : public WebServerTest {
protected:
    json ExtraConfig() const override { return {{"minimumClientBuild", 42}, {"serviceVersion", "2.3.4"}}; }
};

TEST_F(GlobalTest, ClientBuildsBelowTheMinimumAreNotValid) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"41", false}, {"42", true}, {"1000", true}, {"0", false}, {"-5", false}};
    for (const auto& [build, valid] : cases) {
        const auto answer = http_->Get("/api/global/version/validateClient/" + build);
        EXPECT_EQ(answer.status, 200) << build;
        EXPECT_EQ(answer.Json(), (json{{"isValid", valid}})) << build;
    }
    for (const char* bad : {"abc", "4.2", "99999999999999999999", "%20"})
        EXPECT_EQ(http_->Get(std::string("/api/global/version/validateClient/") + bad).status, 400) << bad;
}

TEST_F(GlobalTest, VersionAndVpnNeedNoLogin) {
    EXPECT_EQ(http_->Get("/api/global/version").Json(), (json{{"version", "2.3.4"}}));
    EXPECT_EQ(http_->Get("/api/global/haveVpn").Json(), (json{{"haveVpn", false}}));
}

class VpnRangeTest : public WebServerTest {
protected:
    json ExtraConfig() const override { return {{"vpnAddressRanges", {"10.0.0.0/8", "127.0.0.0/8"}}}; }
};

TEST_F(VpnRangeTest, ARequestFromAConfiguredRangeIsReportedAsVpn) {
    EXPECT_EQ(http_->Get("/api/global/haveVpn").Json(), (json{{"haveVpn", true}}));
    // Only the connection's own address counts, not what a header claims.
    EXPECT_EQ(http_->Get("/api/global/haveVpn", {"X-Forwarded-For: 8.8.8.8"}).Json(),
              (json{{"haveVpn", true}}));
}

class OtherVpnRangeTest : public WebServerTest {
protected:
    json ExtraConfig() const override { return {{"vpnAddressRanges", {"127.0.0.2/32", "::1/128"}}}; }
};

TEST_F(OtherVpnRangeTest, AddressesOutsideTheRangesAreNotVpn) {
    EXPECT_EQ(http_->Get("/api/global/haveVpn").Json(), (json{{"haveVpn", false}}));
}

}  // namespace
}  // namespace BrenvoTest
