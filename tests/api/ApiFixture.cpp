/*
 * Hosts the web service inside the test process, points the client at it, and takes both down
 * again in the destructor. Sign-up, login and the read helpers go through the client's own
 * requests, so they need a server that answers. They throw on failure, which ends the calling test
 * at once.
 */
#include "ApiFixture.h"

#include <chrono>
#include <fstream>

#include "../server_web/TestServer.h"
#include "api/ApiRequests/UserApiRequests.h"
#include "api/GameConfig.h"
#include "engine/Dispatcher.h"
#include "engine/HttpWorker.h"
#include "settings/EncyptionPrefs.h"

namespace ApiTest {

using Brenvo::ApiRequests::UserApiRequests;

namespace {
// This state is static and outlives a fixture, so it is cleared before and after each test.
void ResetClientState() {
    Brenvo::Library::EncyptionPrefs::ResetForTests();
    UserApiRequests::ResetForTests();
    UserApiRequests::InitialDataStarter = nullptr;
    Brenvo::GameConfig::ResetForTests();
}
}  // namespace

ApiFixture::ApiFixture() {
    ResetClientState();
    // Fast password hashing for tests; every other setting at the service's defaults.
    std::ofstream(serverData.File("server.json")) << R"({"passwordHashIterations": 1000})";
    StartServer();
}

ApiFixture::~ApiFixture() {
    // Requests still in flight must finish while the server is up and before the client state they
    // use is reset.
    Settle();
    StopServer();
    ResetClientState();
}

void ApiFixture::StartServer() {
    BrenvoServer::ServerOptions options;
    options.dataDir = serverData.path();
    // Port 0 lets the system pick a free port, so the address is read only after Start.
    options.webPort = 0;
    options.runRealtime = false;
    server = BrenvoTest::MakeTestServer(options);
    server->Start();
    UseUrl(server->WebUrl());
}

void ApiFixture::StopServer() {
    // The null check lets a test stop the server itself and the destructor call this again.
    if (server) server->Stop();
    server.reset();
}

void ApiFixture::UseUrl(const std::string& url) {
    Brenvo::GameConfiguration config;
    config.apiUrl = url;
    config.androidBundleVersion = 1;
    Brenvo::GameConfig::Configure(config);
}

void ApiFixture::Settle() {
    auto& worker = Engine::HttpWorker::Instance();
    // Both conditions are needed: a finished request may still have its follow-up waiting in the
    // main queue. Waiting is limited to ten seconds.
    runtime->PumpUntil([&] { return worker.InFlight() == 0 && Engine::Dispatcher::Main().Pending() == 0; },
                       std::chrono::milliseconds(10000));
    runtime->Frame(0);
}

Brenvo::Models::User ApiFixture::SignUpRecord(const std::string& userName, const std::string& password) {
    return Brenvo::Models::User(userName, password, "Player " + userName, 1, 0,
                                Brenvo::Enums::ServerGender::Male);
}

void ApiFixture::NewPlayer(const std::string& userName, const std::string& password) {
    Brenvo::Models::User user = SignUpRecord(userName, password);
    const auto created = Await(UserApiRequests::CreateUser(user));
    if (created != Brenvo::Enums::CreateUserResult::Success) throw std::runtime_error("sign-up failed");
    const auto login = Await(UserApiRequests::LoginUser(userName, password));
    if (login != Brenvo::Enums::LoginResult::Success) throw std::runtime_error("login failed");
}

std::string ApiFixture::Meta(const std::string& key) {
    const auto value = Await(UserApiRequests::GetUserMeta(key));
    // The marker tells a missing key from one stored as an empty string.
    return value.value_or("<absent>");
}

int ApiFixture::ServiceCoins() {
    const auto user = Await(UserApiRequests::GetUserInfo(false));
    if (!user) throw std::runtime_error("no user record");
    return user->Coin;
}

}  // namespace ApiTest
