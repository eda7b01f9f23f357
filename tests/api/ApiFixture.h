#pragma once
// A fresh engine (virtual clock, temporary data folder, log capture), our web service hosted
// in-process on a free port over a fresh SQLite database, and the client configured against it.

#include <memory>
#include <string>

#include "EngineFixture.h"
#include "api/Models/User.h"
#include "engine/Task.h"
#include "server/host/ServerHost.h"

namespace ApiTest {

class ApiFixture : public EngineTest::EngineFixture {
protected:
    ApiFixture();
    ~ApiFixture() override;

    void StartServer();
    void StopServer();
    // Points the client at `url` (the hosted server's address by default).
    void UseUrl(const std::string& url);

    template <typename T>
    T Await(Engine::Task<T> task) {
        return Engine::RunToCompletion(std::move(task), 30);
    }
    // Drains until no HTTP request is in flight and the main-thread queue is empty (fire-and-forget
    // work finished), without advancing game time.
    void Settle();

    // Signs up and logs in through the client (so the token is stored as the game stores it).
    void NewPlayer(const std::string& userName, const std::string& password = "secret-pass-1");
    static Brenvo::Models::User SignUpRecord(const std::string& userName, const std::string& password);

    // The meta value as the service holds it (read through the client).
    std::string Meta(const std::string& key);
    int ServiceCoins();

    EngineTest::TempDir serverData;
    std::unique_ptr<BrenvoServer::ServerHost> server;
};

}  // namespace ApiTest
