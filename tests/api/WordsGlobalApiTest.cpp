// Words and global requests, and the word-list update into the real local store, against our server.

#include <gtest/gtest.h>

#include <fstream>

#include "ApiFixture.h"
#include "api/ApiRequests/GlobalRequests.h"
#include "api/ApiRequests/WordsApiRequests.h"
#include "wordstore/OfflineDatabaseCreator.h"

// Words and global requests run against the live server, and the word update is followed into the
// local store. RunPublishWords puts a list straight into the server's data directory,
// UpdateDatabase fetches it, and OfflineDatabaseCreator shows the version and words that arrived.
// The store's cache outlives a test, so the fixture resets it before and after each one.
int RunPublishWords(const std::string& file, const std::string& version, const std::string& dataDir);

using namespace Brenvo;
using ApiRequests::GlobalRequests;
using ApiRequests::WordsApiRequests;
using OfflineDatabase::OfflineDatabaseCreator;

namespace {

class WordsGlobalApiTest : public ApiTest::ApiFixture {
protected:
    WordsGlobalApiTest() { OfflineDatabaseCreator::ResetCacheForTests(); }
    ~WordsGlobalApiTest() override { OfflineDatabaseCreator::ResetCacheForTests(); }
    // Run it with the server stopped, as the update test does, and start the server afterwards.
    void Publish(const std::string& version, const std::string& wordsJson) {
        const std::string file = serverData.File("words-" + version + ".json");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before RunPublishWords reads it.
        std::ofstream(file) << wordsJson;
        ASSERT_EQ(RunPublishWords(file, version, serverData.path()), 0);
    }
};

TEST_F(WordsGlobalApiTest, GlobalChecks) {
    EXPECT_FALSE(Await(GlobalRequests::CheckHaveVpn()));
    EXPECT_TRUE(Await(GlobalRequests::GetCurrentVersion()).has_value());
    EXPECT_TRUE(Await(GlobalRequests::ValidateClientVersion(1)));
    EXPECT_FALSE(Await(GlobalRequests::ValidateClientVersion(0)));
}

TEST_F(WordsGlobalApiTest, SuggestionsAndMissingWords) {
    EXPECT_FALSE(Await(WordsApiRequests::SuggestWord("کتابخانه")));  // no account yet: nothing sent
    NewPlayer("words_1");
    EXPECT_TRUE(Await(WordsApiRequests::SuggestWord("کتابخانه")));
    // The call's result is not looked at; it just has to finish.
    Await(WordsApiRequests::AddNotExistsWords({u"زرافه", u"کرگدن"}));
}

TEST_F(WordsGlobalApiTest, UpdateBringsTheLocalListUpToDateOnce) {
    StopServer();
    Publish("v2", R"(["آب","باران","نان"])");
    StartServer();

    // "0" is the version of a store that was never updated.
    EXPECT_EQ(OfflineDatabaseCreator::CurrentVersion(), "0");
    Await(WordsApiRequests::UpdateDatabase());
    EXPECT_EQ(OfflineDatabaseCreator::CurrentVersion(), "v2");
    EXPECT_EQ(OfflineDatabaseCreator::LoadWords(), (std::vector<std::u16string>{u"آب", u"باران", u"نان"}));

    // Current now: the service answers 204 and nothing changes.
    Await(WordsApiRequests::UpdateDatabase());
    EXPECT_EQ(OfflineDatabaseCreator::CurrentVersion(), "v2");
}

TEST_F(WordsGlobalApiTest, UpdateWithoutAPublishedListLeavesTheLocalOne) {
    // A local version the server does not know shows that an update with nothing to fetch
    // overwrites nothing.
    OfflineDatabaseCreator::UpdateDatabase("local-1", {u"سیب"});
    Await(WordsApiRequests::UpdateDatabase());
    EXPECT_EQ(OfflineDatabaseCreator::CurrentVersion(), "local-1");
}

}  // namespace
