/*
 * Gives each test a private web service. A fresh folder is created, its server.json is written,
 * and only then is the service started on it and a client pointed at the URL it reports. The
 * request helpers go through that client, so they work only between StartServer and StopServer.
 * The folder outlives a stop, which lets RestartServer come back over the same data; TearDown
 * removes it.
 */
#include "WebServerFixture.h"

#include <filesystem>
#include <fstream>
#include <random>

#include "WebServiceHost.h"

namespace BrenvoTest {

void WebServerTest::SetUp() {
    std::random_device random;
    // Two random numbers in the name keep test processes that run side by side out of each other's
    // folders.
    dataDir_ = (std::filesystem::temp_directory_path() /
                ("brenvo-web-test-" + std::to_string(random()) + "-" + std::to_string(random())))
                   .string();
    std::filesystem::create_directories(dataDir_);
    nlohmann::json config = {{"passwordHashIterations", 1000}};
    // update replaces keys that are already there, so a test can override the iteration count as
    // well as add settings.
    config.update(ExtraConfig());
    // The unnamed stream closes at the end of this statement, so the whole file is written before
    // the service starts.
    std::ofstream(std::filesystem::path(dataDir_) / "server.json") << config.dump(2);
    StartServer();
}

void WebServerTest::TearDown() {
    StopServer();
    // With an error_code, remove_all reports a failure there instead of throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dataDir_, ec);
}

void WebServerTest::StartServer() {
    host_ = StartWebService(dataDir_);
    http_ = std::make_unique<TestHttp>(host_->WebUrl());
}

void WebServerTest::StopServer() {
    http_.reset();
    // host_ is null when a test has already stopped the server or the start threw, so stopping
    // twice does nothing.
    if (host_) host_->Stop();
    host_.reset();
}

void WebServerTest::RestartServer() {
    StopServer();
    StartServer();
}

HttpResult WebServerTest::Call(const std::string& method, const std::string& path, const std::string& token,
                               const std::string& body, std::vector<std::string> headers) {
    headers.push_back("deviceId: device-1");
    if (!token.empty()) headers.push_back("Authorization: Bearer " + token);
    return http_->Request(method, path, body, headers);
}

nlohmann::json WebServerTest::SignUpBody(const std::string& userName, const std::string& password) {
    // Every member of the record in its order, unset ones at their defaults, as the game sends it.
    return nlohmann::ordered_json{{"Id", 0},
                                  {"UserName", userName},
                                  {"Password", Md5Hex(password)},
                                  {"DisplayName", "test-1"},
                                  {"Email", nullptr},
                                  {"PhoneNumber", nullptr},
                                  {"UserLevel", 1},
                                  {"Xp", 0},
                                  {"Coin", 0},
                                  {"Avatar", "Male"},
                                  {"Sex", 0},
                                  {"OtpEnabled", false},
                                  {"IsBanned", false},
                                  {"IsActivated", false},
                                  {"CreatedAt", "0001-01-01T00:00:00.0000000Z"},
                                  {"UpdatedAt", nullptr},
                                  {"IsOnline", false},
                                  {"NetId", nullptr}};
}

HttpResult WebServerTest::SignUp(const nlohmann::json& body) {
    return Call("POST", "/api/Users/SignUp", "", body);
}

HttpResult WebServerTest::Login(const std::string& userName, const std::string& password,
                                const std::string& deviceId) {
    const nlohmann::ordered_json body{{"UserName", userName},
                                      {"Password", Md5Hex(password)},
                                      {"DeviceName", "test box"},
                                      {"DeviceType", 0}};
    // Bypasses Call, which would add its own device-1 header next to the deviceId asked for here.
    return http_->Request("POST", "/api/Users/Login", body.dump(), {"deviceId: " + deviceId});
}

std::string WebServerTest::NewPlayer(const std::string& userName, const std::string& password) {
    const auto signUp = SignUp(SignUpBody(userName, password));
    // EXPECT rather than ASSERT, since ASSERT returns without a value and this method must answer
    // a token. A reply without a token gives an empty string.
    EXPECT_EQ(signUp.status, 200) << signUp.body;
    const auto login = Login(userName, password);
    EXPECT_EQ(login.status, 200) << login.body;
    return login.Json().value("token", "");
}

int64_t WebServerTest::MyId(const std::string& token) {
    return Call("GET", "/api/Users/myId", token).Json().value("id", int64_t{0});
}

}  // namespace BrenvoTest
