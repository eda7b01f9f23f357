#pragma once
// Hosts brenvo-server's web service in-process on a free port over a fresh data folder, and offers the
// few steps most tests start with (sign up, log in, authorised requests).

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "TestHttp.h"
#include "server/host/ServerHost.h"

namespace BrenvoTest {

class WebServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Settings merged over the fast test defaults before the first start.
    virtual nlohmann::json ExtraConfig() const { return nlohmann::json::object(); }

    void StartServer();
    void StopServer();
    void RestartServer();

    HttpResult Call(const std::string& method, const std::string& path, const std::string& token = "",
                    const std::string& body = "", std::vector<std::string> headers = {});
    HttpResult Call(const std::string& method, const std::string& path, const std::string& token,
                    const nlohmann::json& body) {
        return Call(method, path, token, body.dump());
    }

    // The body of a sign-up as the game sends it: the whole user record.
    static nlohmann::json SignUpBody(const std::string& userName, const std::string& password = "password1");
    HttpResult SignUp(const nlohmann::json& body);
    HttpResult Login(const std::string& userName, const std::string& password = "password1",
                     const std::string& deviceId = "device-1");
    // Signs up and logs in; answers the token.
    std::string NewPlayer(const std::string& userName, const std::string& password = "password1");
    int64_t MyId(const std::string& token);

    std::string dataDir_;
    std::unique_ptr<BrenvoServer::ServerHost> host_;
    std::unique_ptr<TestHttp> http_;
};

}  // namespace BrenvoTest
