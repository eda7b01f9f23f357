#pragma once
// The tests' in-process servers: every test makes its ServerHost with MakeTestServer, which decides where
// the server keeps its accounts. By default the SQLite file in the data
// folder, as in production. When BRENVO_TEST_POSTGRES holds a PostgreSQL connection string (test.sh's
// PostgreSQL pass sets it), each data folder gets a fresh schema of its own in that database, named in
// the folder's ".test-database" file so that a server restarted on the folder finds its data again, and
// dropped when the test process ends.

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "server/host/ServerHost.h"
#include "server/storage/Database.h"

namespace BrenvoTest {

inline const char* TestPostgres() {
    const char* base = std::getenv("BRENVO_TEST_POSTGRES");
    return base && *base ? base : nullptr;
}

class TestSchemas {
public:
    static TestSchemas& Instance() {
        static TestSchemas schemas;
        return schemas;
    }
    std::string Create(const std::string& base) {
        std::lock_guard lock(mutex_);
        const std::string name = "t_" + std::to_string(getpid()) + "_" + std::to_string(names_.size());
        BrenvoServer::Storage::RunSql(base,
                                      "DROP SCHEMA IF EXISTS " + name + " CASCADE; CREATE SCHEMA " + name);
        names_.push_back(name);
        base_ = base;
        return name;
    }
    ~TestSchemas() {
        for (const std::string& name : names_) {
            try {
                BrenvoServer::Storage::RunSql(base_, "DROP SCHEMA IF EXISTS " + name + " CASCADE");
            } catch (...) {
            }
        }
    }

private:
    std::mutex mutex_;
    std::string base_;
    std::vector<std::string> names_;
};

// The `database` setting for a server over `dataDir`: "" (the SQLite default) unless the PostgreSQL
// pass is on.
inline std::string TestDatabaseSetting(const std::string& dataDir) {
    const char* base = TestPostgres();
    if (!base) return "";
    const auto marker = std::filesystem::path(dataDir) / ".test-database";
    std::string schema;
    if (std::ifstream in(marker); in) std::getline(in, schema);
    if (schema.empty()) {
        std::filesystem::create_directories(dataDir);
        schema = TestSchemas::Instance().Create(base);
        std::ofstream(marker) << schema << "\n";
    }
    // citext lives in public, where test.sh created it once.
    return std::string(base) + " options='-c search_path=" + schema + ",public'";
}

// Before a test server starts over `dataDir`: on the PostgreSQL pass, points its server.json (kept as
// the test wrote it otherwise) at the folder's schema.
inline void UseTestDatabase(const std::string& dataDir) {
    const std::string setting = TestDatabaseSetting(dataDir);
    if (setting.empty()) return;
    const auto file = std::filesystem::path(dataDir) / "server.json";
    nlohmann::ordered_json config = nlohmann::ordered_json::object();
    if (std::ifstream in(file); in) {
        std::stringstream text;
        text << in.rdbuf();
        config = nlohmann::ordered_json::parse(text.str(), nullptr, false);
        // A test that writes a broken file on purpose keeps it.
        if (!config.is_object()) return;
    }
    config["database"] = setting;
    std::ofstream(file) << config.dump(2);
}

// A server over options.dataDir on the test database (not started).
inline std::unique_ptr<BrenvoServer::ServerHost> MakeTestServer(const BrenvoServer::ServerOptions& options) {
    UseTestDatabase(options.dataDir);
    return std::make_unique<BrenvoServer::ServerHost>(options);
}

}  // namespace BrenvoTest
