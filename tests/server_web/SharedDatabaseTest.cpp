// Two service processes on one database, as two Storage objects with their own connections: the coin
// ledger under concurrent changes counts every accepted change exactly once and no charge takes the
// balance below zero; sign-ups racing for one name give one account and one clean refusal. Also: a
// PostgreSQL connection that the server dropped is opened again.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "TestServer.h"
#include "server/storage/Storage.h"

namespace BrenvoTest {
namespace {

namespace fs = std::filesystem;
using BrenvoServer::Storage::CoinOutcome;

class SharedDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        dir_ = fs::temp_directory_path() / ("brenvo-shared-db-" + std::to_string(random()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    BrenvoServer::Storage::Storage Open() {
        return BrenvoServer::Storage::Storage(dir_.string(), TestDatabaseSetting(dir_.string()));
    }
    static int64_t NewAccount(BrenvoServer::Storage::Storage& storage, const std::string& name) {
        BrenvoServer::Storage::NewUser user;
        user.userName = user.displayName = name;
        user.passwordHash = "x";
        int64_t id = 0;
        EXPECT_EQ(storage.users.Create(user, 1, id), BrenvoServer::Storage::CreateUserOutcome::Created);
        return id;
    }
    fs::path dir_;
};

struct Tally {
    int64_t accepted = 0;  // sum of the applied amounts
    int applied = 0;
    int refused = 0;
};

TEST_F(SharedDatabaseTest, TwoConnectionsChangingOneBalanceKeepItExact) {
    constexpr int64_t kStart = 50, kMax = 400;
    constexpr int kChanges = 150;
    int64_t id = 0;
    {
        auto storage = Open();
        id = NewAccount(storage, "spender");
        ASSERT_EQ(storage.coins.Apply(id, kStart, "start", kMax, 1).outcome, CoinOutcome::Applied);
    }
    // Charges outweigh gifts, so both the floor and the ceiling get hit while the other side writes.
    const std::vector<int64_t> amounts = {-40, 25, -15, 60, -35, 10, -70, 45};
    auto run = [&](int seed, Tally& tally) {
        auto storage = Open();
        for (int i = 0; i < kChanges; ++i) {
            const int64_t amount = amounts[static_cast<size_t>(i * 3 + seed) % amounts.size()];
            const auto result = storage.coins.Apply(id, amount, "test", kMax, 2 + i);
            if (result.outcome == CoinOutcome::Applied) {
                tally.accepted += amount;
                ++tally.applied;
                EXPECT_GE(result.balance, 0);
                EXPECT_LE(result.balance, kMax);
            } else {
                EXPECT_TRUE(result.outcome == CoinOutcome::InsufficientCoins ||
                            result.outcome == CoinOutcome::BalanceTooLarge);
                ++tally.refused;
            }
        }
    };
    Tally first, second;
    std::thread a(run, 0, std::ref(first)), b(run, 5, std::ref(second));
    a.join();
    b.join();

    auto storage = Open();
    const auto user = storage.users.FindById(id);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->coin, kStart + first.accepted + second.accepted);
    EXPECT_GT(first.refused + second.refused, 0);  // the limits were reached
    // The ledger holds each accepted change once, in an order in which every balance follows from the
    // one before and stays in range.
    const auto entries = storage.coins.Entries(id);
    ASSERT_EQ(entries.size(), static_cast<size_t>(1 + first.applied + second.applied));
    int64_t balance = 0;
    for (const auto& entry : entries) {
        balance += entry.amount;
        EXPECT_EQ(entry.balanceAfter, balance);
        EXPECT_GE(entry.balanceAfter, 0);
        EXPECT_LE(entry.balanceAfter, kMax);
    }
    EXPECT_EQ(balance, user->coin);
}

TEST_F(SharedDatabaseTest, RefusalsSayWhy) {
    auto storage = Open();
    const int64_t id = NewAccount(storage, "saver");
    struct Case {
        int64_t amount;
        CoinOutcome outcome;
        int64_t balance;
    };
    for (const Case& c : {Case{30, CoinOutcome::Applied, 30}, Case{-31, CoinOutcome::InsufficientCoins, 30},
                          Case{71, CoinOutcome::BalanceTooLarge, 30}, Case{70, CoinOutcome::Applied, 100},
                          Case{-100, CoinOutcome::Applied, 0}}) {
        const auto result = storage.coins.Apply(id, c.amount, "case", 100, 2);
        EXPECT_EQ(result.outcome, c.outcome) << c.amount;
        EXPECT_EQ(result.balance, c.balance) << c.amount;
    }
    EXPECT_EQ(storage.coins.Apply(id + 1000, 5, "nobody", 100, 2).outcome, CoinOutcome::UserNotFound);
    EXPECT_EQ(storage.coins.Entries(id).size(), 3u);
}

TEST_F(SharedDatabaseTest, ALostPostgresConnectionIsOpenedAgainForTheNextCall) {
    const std::string setting = TestDatabaseSetting(dir_.string());
    if (!BrenvoServer::Storage::IsPostgresLocation(setting)) GTEST_SKIP() << "PostgreSQL pass only";
    const std::string name = "reconnect_" + std::to_string(getpid());
    BrenvoServer::Storage::Storage storage(dir_.string(), setting + " application_name=" + name);
    const int64_t id = NewAccount(storage, "steady");
    ASSERT_EQ(storage.coins.Apply(id, 10, "before", 100, 1).outcome, CoinOutcome::Applied);
    // As a restart of the database server would: the backend goes away between two calls (the
    // timeout makes pg_terminate_backend wait until it has gone).
    BrenvoServer::Storage::RunSql(setting,
                                  "SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity WHERE "
                                  "application_name = '" +
                                      name + "'");
    // The call that finds the connection gone fails; the next one works on a new connection, with its
    // statements prepared again.
    EXPECT_THROW(storage.users.FindById(id), BrenvoServer::Storage::StorageError);
    EXPECT_EQ(storage.coins.Apply(id, 5, "after", 100, 2).balance, 15);
    EXPECT_EQ(storage.users.FindById(id)->coin, 15);
}

TEST_F(SharedDatabaseTest, SignUpsRacingForOneNameMakeOneAccount) {
    constexpr int kNames = 40;
    Open();  // the schema, before both sides race to create it
    auto run = [&](std::vector<BrenvoServer::Storage::CreateUserOutcome>& outcomes) {
        auto storage = Open();
        for (int i = 0; i < kNames; ++i) {
            BrenvoServer::Storage::NewUser user;
            user.userName = user.displayName = "racer" + std::to_string(i);
            user.passwordHash = "x";
            int64_t id = 0;
            outcomes.push_back(storage.users.Create(user, 1, id));
        }
    };
    std::vector<BrenvoServer::Storage::CreateUserOutcome> first, second;
    std::thread a(run, std::ref(first)), b(run, std::ref(second));
    a.join();
    b.join();
    ASSERT_EQ(first.size(), static_cast<size_t>(kNames));
    ASSERT_EQ(second.size(), static_cast<size_t>(kNames));
    using BrenvoServer::Storage::CreateUserOutcome;
    for (int i = 0; i < kNames; ++i) {
        const auto x = first[static_cast<size_t>(i)], y = second[static_cast<size_t>(i)];
        EXPECT_TRUE((x == CreateUserOutcome::Created && y == CreateUserOutcome::UserNameExists) ||
                    (y == CreateUserOutcome::Created && x == CreateUserOutcome::UserNameExists))
            << "racer" << i;
    }
}

}  // namespace
}  // namespace BrenvoTest
