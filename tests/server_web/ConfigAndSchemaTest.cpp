// The server's settings file and the database schema: defaults written when missing, a bad file
// refused with its reason, old databases upgraded in place, newer ones left alone.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "server/ServerHost.h"
#include "server/storage/Migrations.h"
#include "server/storage/Storage.h"

namespace BrenvoTest {
namespace {

namespace fs = std::filesystem;

class ConfigAndSchemaTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        dir_ = fs::temp_directory_path() / ("brenvo-web-config-" + std::to_string(random()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string StartError() {
        BrenvoServer::ServerOptions options;
        options.dataDir = dir_.string();
        options.webPort = 0;
        options.runRealtime = false;
        BrenvoServer::ServerHost host(options);
        try {
            host.Start();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    void Exec(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir_ / "brenvo.db").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    fs::path dir_;
};

TEST_F(ConfigAndSchemaTest, AMissingSettingsFileIsWrittenWithTheDefaults) {
    EXPECT_EQ(StartError(), "");
    std::ifstream in(dir_ / "server.json");
    const auto settings = nlohmann::json::parse(in);
    EXPECT_EQ(settings["startingCoins"], 1000);
    EXPECT_EQ(settings["minimumClientBuild"], 1);
    EXPECT_EQ(settings["vpnAddressRanges"], nlohmann::json::array());
}

TEST_F(ConfigAndSchemaTest, ABadSettingsFileStopsTheStartWithItsReason) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{not json", "not a JSON object"},
        {R"({"startingCoin": 5})", "unknown setting \"startingCoin\""},
        {R"({"startingCoins": "5"})", "startingCoins must be an integer"},
        {R"({"startingCoins": -5})", "startingCoins must be between"},
        {R"({"vpnAddressRanges": ["10.0.0.0/33"]})", "invalid range 10.0.0.0/33"},
        {R"({"vpnAddressRanges": ["not an address"]})", "invalid range"},
        {R"({"metricsAllowedAddresses": ["10.0.0.0/8", "10.0.0.0/33"]})",
         "metricsAllowedAddresses: invalid range 10.0.0.0/33"},
        {R"({"metricsAllowedAddresses": "10.0.0.0/8"})", "metricsAllowedAddresses must be an array"},
    };
    for (const auto& [text, reason] : cases) {
        std::ofstream(dir_ / "server.json", std::ios::trunc) << text;
        const std::string error = StartError();
        EXPECT_NE(error.find(reason), std::string::npos) << text << " gave: " << error;
    }
}

TEST_F(ConfigAndSchemaTest, AnOlderDatabaseIsUpgradedAndKeepsItsRows) {
    const auto& migrations = BrenvoServer::Storage::SchemaMigrations();
    Exec(std::string(migrations[0].sql) +
         "INSERT INTO users (user_name, display_name, password_hash, created_at) VALUES ('early', 'e', 'x', "
         "1);"
         "PRAGMA user_version = 1;");
    BrenvoServer::Storage::Storage storage(dir_.string());
    EXPECT_EQ(storage.db.SchemaVersion(), BrenvoServer::Storage::LatestSchemaVersion());
    EXPECT_TRUE(storage.users.FindByUserName("early"));
    EXPECT_FALSE(storage.words.Current());  // the tables of later migrations exist
}

TEST_F(ConfigAndSchemaTest, ADatabaseFromANewerServerIsRefused) {
    Exec("PRAGMA user_version = 99;");
    EXPECT_THROW(BrenvoServer::Storage::Storage storage(dir_.string()), BrenvoServer::Storage::StorageError);
    EXPECT_NE(StartError().find("schema version 99"), std::string::npos);
}

}  // namespace
}  // namespace BrenvoTest
