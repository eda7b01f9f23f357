// The server's settings file and the database schema: defaults written when missing, a bad file
// refused with its reason, old databases upgraded in place, newer ones left alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "TestServer.h"
#include "server/host/ServerHost.h"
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

    // `onTestDatabase` false: the folder as a player leaves it, on the SQLite default.
    std::string StartError(bool onTestDatabase = true) {
        BrenvoServer::ServerOptions options;
        options.dataDir = dir_.string();
        options.webPort = 0;
        options.runRealtime = false;
        auto host =
            onTestDatabase ? MakeTestServer(options) : std::make_unique<BrenvoServer::ServerHost>(options);
        try {
            host->Start();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    std::string Location() {
        return BrenvoServer::Storage::DatabaseLocation(dir_.string(), TestDatabaseSetting(dir_.string()));
    }
    bool OnPostgres() { return BrenvoServer::Storage::IsPostgresLocation(Location()); }
    // Leaves the database at schema `version` without running the migrations.
    void SetVersion(int version) {
        BrenvoServer::Storage::RunSql(
            Location(), OnPostgres() ? "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL);"
                                       "DELETE FROM schema_version; INSERT INTO schema_version VALUES (" +
                                           std::to_string(version) + ")"
                                     : "PRAGMA user_version = " + std::to_string(version));
    }
    fs::path dir_;
};

TEST_F(ConfigAndSchemaTest, AMissingSettingsFileIsWrittenWithTheDefaults) {
    EXPECT_EQ(StartError(false), "");
    std::ifstream in(dir_ / "server.json");
    const auto settings = nlohmann::json::parse(in);
    EXPECT_EQ(settings["startingCoins"], 1000);
    EXPECT_EQ(settings["minimumClientBuild"], 1);
    EXPECT_EQ(settings["vpnAddressRanges"], nlohmann::json::array());
    // The database stays the SQLite file beside it, and the file does not name it.
    EXPECT_FALSE(settings.contains("database"));
    EXPECT_TRUE(fs::exists(dir_ / "brenvo.db"));
}

TEST_F(ConfigAndSchemaTest, TheDatabaseSettingNamesASqliteFileOrAPostgresConnection) {
    using BrenvoServer::Storage::DatabaseLocation;
    using BrenvoServer::Storage::IsPostgresLocation;
    EXPECT_EQ(DatabaseLocation("/d", ""), "/d/brenvo.db");
    EXPECT_EQ(DatabaseLocation("/d", "other.db"), "/d/other.db");
    EXPECT_EQ(DatabaseLocation("/d", "/srv/brenvo.db"), "/srv/brenvo.db");
    for (const char* postgres : {"postgresql://brenvo@db.example/brenvo", "postgres://db/brenvo",
                                 "host=/run/postgresql dbname=brenvo", " dbname = brenvo"})
        EXPECT_TRUE(IsPostgresLocation(postgres)) << postgres;
    for (const char* sqlite : {"brenvo.db", "/srv/data/brenvo.db", "=x.db", "Data=1.db", ""})
        EXPECT_FALSE(IsPostgresLocation(sqlite)) << sqlite;

    std::ofstream(dir_ / "server.json") << R"({"database": 5})";
    EXPECT_NE(StartError(false).find("database must be a string"), std::string::npos);
}

TEST_F(ConfigAndSchemaTest, APostgresPasswordIsNeverInAMessage) {
    using BrenvoServer::Storage::DescribeLocation;
    for (const char* location : {"postgresql://brenvo:hunter2secret@127.0.0.1:1/brenvo?connect_timeout=2",
                                 "host=127.0.0.1 port=1 dbname=brenvo user=brenvo password=hunter2secret "
                                 "connect_timeout=2"}) {
        EXPECT_EQ(DescribeLocation(location).find("hunter2secret"), std::string::npos) << location;
        EXPECT_NE(DescribeLocation(location).find("dbname=brenvo"), std::string::npos) << location;
        // Nothing listens on port 1: the failure names the database but not the password.
        std::ofstream(dir_ / "server.json", std::ios::trunc) << nlohmann::json{{"database", location}}.dump();
        const std::string error = StartError(false);
        EXPECT_NE(error.find("cannot open database"), std::string::npos) << error;
        EXPECT_EQ(error.find("hunter2secret"), std::string::npos) << error;
    }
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
    BrenvoServer::Storage::RunSql(
        Location(), std::string(OnPostgres() ? migrations[0].postgresSql : migrations[0].sql) +
                        "INSERT INTO users (user_name, display_name, password_hash, created_at) VALUES "
                        "('early', 'e', 'x', 1);");
    SetVersion(1);
    BrenvoServer::Storage::Storage storage(dir_.string(), BrenvoTest::TestDatabaseSetting(dir_.string()));
    EXPECT_EQ(storage.db.SchemaVersion(), BrenvoServer::Storage::LatestSchemaVersion());
    EXPECT_TRUE(storage.users.FindByUserName("early"));
    EXPECT_FALSE(storage.words.Current());  // the tables of later migrations exist
}

TEST_F(ConfigAndSchemaTest, ADatabaseFromANewerServerIsRefused) {
    SetVersion(99);
    EXPECT_THROW(
        BrenvoServer::Storage::Storage storage(dir_.string(), BrenvoTest::TestDatabaseSetting(dir_.string())),
        BrenvoServer::Storage::StorageError);
    EXPECT_NE(StartError().find("schema version 99"), std::string::npos);
}

}  // namespace
}  // namespace BrenvoTest
