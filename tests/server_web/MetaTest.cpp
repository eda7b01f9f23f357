// The meta store as the game uses it: the first-run set-up creates keys without touching existing
// values, appends are read-modify-write of whole lists, the game's keys keep their shapes.

#include "WebServerFixture.h"

namespace BrenvoTest {
namespace {

using nlohmann::json;

class MetaTest : public WebServerTest {
protected:
    // The base set-up comes first because NewPlayer needs the server and client it prepares. Every
    // test then starts with one fresh player.
    void SetUp() override {
        WebServerTest::SetUp();
        token_ = NewPlayer("meta_player");
    }
    // Create refuses a key that exists (409), while Edit writes whether it exists or not. The two
    // routes also name their fields differently: metaKey and value here, key and newVal there.
    HttpResult Create(const std::string& key, const std::string& value) {
        return Call("POST", "/api/Users/CreateMeta", token_, json{{"metaKey", key}, {"value", value}});
    }
    HttpResult Edit(const std::string& key, const std::string& value) {
        return Call("PUT", "/api/Users/editMetaValue", token_, json{{"key", key}, {"newVal", value}});
    }
    // Any status but 200 becomes nullopt, so a missing key and a refused one look the same here;
    // tests that care call the route themselves. The key goes into the path as it stands, without
    // escaping.
    std::optional<std::string> Read(const std::string& key) {
        const auto answer = Call("GET", "/api/Users/GetMeta/" + key, token_);
        if (answer.status != 200) return std::nullopt;
        return answer.Json()["value"].get<std::string>();
    }
    // What the game does to add a value to a list.
    void Append(const std::string& key, const std::string& value) {
        // The key must already hold a JSON list. Reading and writing are two separate requests, so
        // this is only exact while nobody else edits the same key.
        auto list = json::parse(*Read(key));
        for (const auto& item : list)
            if (item == value) return;
        list.push_back(value);
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_EQ(Edit(key, list.dump()).status, 200);
    }
    std::string token_;
};

TEST_F(MetaTest, FirstRunSetUpKeepsProgressThatExists) {
    // "PassedChapters" is listed twice, at positions 0 and 6, so even the first run meets a key
    // that exists and must carry on past the 409.
    const std::vector<std::pair<std::string, std::string>> initial = {
        {"PassedChapters", "[]"},
        {"incomingLevels", R"(["ch1-lvl1"])"},
        {"stickers", "[]"},
        {"incomingChapters", R"(["chapter-1"])"},
        {"help", "3"},
        {"PassedLevels", "[]"},
        {"PassedChapters", "[]"},
        {"BoughtAvatars", R"(["0","1"])"},
        {"HeartCount", "5"}};
    auto runSetUp = [&] {
        std::vector<long> statuses;
        for (const auto& [key, value] : initial) statuses.push_back(Create(key, value).status);
        return statuses;
    };
    const auto first = runSetUp();
    EXPECT_EQ(first[0], 200);
    EXPECT_EQ(first[6], 409);  // the second "PassedChapters" of the same run

    // These three changes stand for progress made between two starts. The second run offers the
    // initial values again, and none may replace them.
    Append("PassedLevels", "ch1-lvl1");
    Append("incomingLevels", "ch1-lvl2");
    ASSERT_EQ(Edit("help", "2").status, 200);

    const auto second = runSetUp();
    for (long status : second) EXPECT_EQ(status, 409);
    const auto again = Create("PassedLevels", "[]");
    // Result code 110 marks a key that already exists, beside the 409 status.
    EXPECT_EQ(again.ResultCode(), 110);
    EXPECT_EQ(Read("PassedLevels"), R"(["ch1-lvl1"])");
    EXPECT_EQ(Read("incomingLevels"), R"(["ch1-lvl1","ch1-lvl2"])");
    EXPECT_EQ(Read("help"), "2");
}

TEST_F(MetaTest, AppendsKeepOrderAndTheExactText) {
    ASSERT_EQ(Create("BoughtAvatars", R"(["0","1"])").status, 200);
    Append("BoughtAvatars", "7");
    Append("BoughtAvatars", "0");  // already there: nothing written
    Append("BoughtAvatars", "\xD9\x82\xD9\x84\xD8\xA8");
    EXPECT_EQ(Read("BoughtAvatars"), "[\"0\",\"1\",\"7\",\"\xD9\x82\xD9\x84\xD8\xA8\"]");
}

TEST_F(MetaTest, EditCreatesAMissingKeyAndDeleteRemovesIt) {
    EXPECT_EQ(Read("HeartCount"), std::nullopt);
    // Result code 111 means the key does not exist; reading and deleting both give it.
    EXPECT_EQ(Call("GET", "/api/Users/GetMeta/HeartCount", token_).ResultCode(), 111);
    ASSERT_EQ(Edit("HeartCount", "4").status, 200);
    EXPECT_EQ(Read("HeartCount"), "4");
    ASSERT_EQ(Edit("HeartCount", "-1").status, 200);  // counts have no floor
    EXPECT_EQ(Read("HeartCount"), "-1");
    EXPECT_EQ(Call("DELETE", "/api/Users/DeleteMeta/HeartCount", token_).status, 200);
    EXPECT_EQ(Read("HeartCount"), std::nullopt);
    EXPECT_EQ(Call("DELETE", "/api/Users/DeleteMeta/HeartCount", token_).ResultCode(), 111);
}

TEST_F(MetaTest, OwnKeysHoldAnyTextButTheGamesKeysKeepTheirShape) {
    struct Case {
        const char* key;
        std::string value;
        long status;
    };
    // The cases run in order against one player, and Edit creates each key on first use. An empty
    // text is fine for a player's own key but is neither a list nor a count. 99999999999 is all
    // digits and still refused, so the size of a count is checked too.
    const std::vector<Case> cases = {
        {"note", "free text, \"quoted\" and {braces}", 200},
        {"empty", "", 200},
        {"PassedLevels", R"(["a","b"])", 200},
        {"PassedLevels", "not json", 400},
        {"PassedLevels", R"({"a":1})", 400},
        {"stickers", R"(["a",2])", 400},
        {"stickers", "", 400},
        {"help", "12", 200},
        {"help", "05", 200},
        {"help", "1.5", 400},
        {"HeartCount", "", 400},
        {"HeartCount", "99999999999", 400},
        {"HeartCount", "5; DROP TABLE meta", 400},
    };
    for (const auto& c : cases) {
        const auto answer = Edit(c.key, c.value);
        EXPECT_EQ(answer.status, c.status) << c.key << " = " << c.value << ": " << answer.body;
        if (c.status == 200) {
            // The text comes back as sent, not normalised: "05" stays "05".
            EXPECT_EQ(Read(c.key), c.value) << c.key;
        }
    }
    EXPECT_EQ(Read("PassedLevels"), R"(["a","b"])");  // refused writes left it alone
}

TEST_F(MetaTest, KeysThatCouldEscapeAreRefused) {
    // In the GET path the percent sequences are decoded, so "%00" becomes a zero byte and "%2f" a
    // slash. Create sends the same strings inside JSON, where the percent sign itself is part of
    // the key. The last key is a non-ASCII letter.
    const std::vector<std::string> keys = {
        "a'b",    "a;DROP%20TABLE%20meta", "a%20b",   "..%2f..%2fetc", "%00",
        "k%27--", std::string(65, 'k'),    "\xD9\x82"};
    for (const auto& key : keys) {
        EXPECT_EQ(Create(key, "v").status, 400) << key;
        const auto read = Call("GET", "/api/Users/GetMeta/" + key, token_);
        // The create must give exactly 400, but a read may fail either way, as long as it fails.
        EXPECT_TRUE(read.status == 400 || read.status == 404) << key << ": " << read.status;
        EXPECT_NE(read.status, 200);
    }
    // No value slipped in under a changed or shortened key.
    EXPECT_TRUE(Call("GET", "/api/Users/Info?includeMeta=True", token_).Json()["Meta"].empty());
}

TEST_F(MetaTest, InfoWithMetaListsThePlayersValues) {
    ASSERT_EQ(Create("help", "3").status, 200);
    ASSERT_EQ(Create("PassedLevels", "[]").status, 200);
    const auto with = Call("GET", "/api/Users/Info?includeMeta=True", token_).Json();
    // JSON objects compare by content, so the order in which the keys were created does not
    // matter.
    EXPECT_EQ(with["Meta"], (json{{"PassedLevels", "[]"}, {"help", "3"}}));
    // Without the parameter the member is absent, not empty.
    EXPECT_FALSE(Call("GET", "/api/Users/Info", token_).Json().contains("Meta"));
}

// Takes the player and helpers from MetaTest and changes only the limits.
class SmallMetaTest : public MetaTest {
protected:
    json ExtraConfig() const override { return {{"maxMetaKeysPerUser", 16}, {"maxMetaValueBytes", 256}}; }
};

TEST_F(SmallMetaTest, KeyCountAndValueSizeAreCapped) {
    for (int i = 0; i < 16; ++i) {
        std::string key = std::to_string(i);
        // Gives k0 to k15, exactly the sixteen keys allowed.
        key.insert(key.begin(), 'k');
        ASSERT_EQ(Create(key, "v").status, 200);
    }
    EXPECT_EQ(Create("k16", "v").status, 400);
    // Edit would create this key, so the cap must hold there as well as in Create.
    EXPECT_EQ(Edit("k17", "v").status, 400);
    // Sixteen keys exist, but a replacement adds none, and 256 bytes is exactly the limit. One
    // byte more is refused below and leaves this value in place.
    EXPECT_EQ(Edit("k0", std::string(256, 'x')).status, 200);  // replacing an existing key is fine
    EXPECT_EQ(Edit("k0", std::string(257, 'x')).status, 400);
    EXPECT_EQ(Read("k0"), std::string(256, 'x'));
}

}  // namespace
}  // namespace BrenvoTest
