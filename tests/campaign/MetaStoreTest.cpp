// The player meta store against our web service: initial values, append rules, hints, the two
// questions, the local copies and the campaign cache.

#include <gtest/gtest.h>

#include "ApiFixture.h"
#include "ScriptedResponder.h"
#include "api/ApiRequests/UserApiRequests.h"
#include "campaign/OfflineController.h"
#include "settings/EncyptionPrefs.h"

using namespace Brenvo;
using ApiRequests::UserApiRequests;
using Controllers::OfflineController;
using Library::EncyptionPrefs;
using List = OfflineController::List;

namespace {

// Each test begins with a new player whose initial values have been created, changes them through
// OfflineController and reads them back from the service with Meta, from the local copies with
// EncyptionPrefs, or from the controller's cached lists. Calls that can be awaited report failure
// by their result or by an exception; the forms that return at once need Settle before anything is
// read, and their failures show up in the log. Failure cases point the client at a
// ScriptedResponder with UseUrl, after which the real service is out of reach for the rest of the
// test.
class MetaStoreTest : public ApiTest::ApiFixture {
protected:
    MetaStoreTest() {
        NewPlayer("meta_player");
        Await(OfflineController::CreateInstanceDataAsync());
    }
};

TEST_F(MetaStoreTest, InitialValuesAndLocalCopies) {
    // Lists are stored as JSON text and counts as plain text, so the comparison is on the exact
    // string.
    const std::pair<const char*, const char*> expected[] = {
        {"PassedChapters", "[]"},
        {"incomingLevels", R"(["ch1-lvl1"])"},
        {"stickers", "[]"},
        {"incomingChapters", R"(["chapter-1"])"},
        {"help", "3"},
        {"PassedLevels", "[]"},
        {"BoughtAvatars", R"(["0","1"])"},
        {"HeartCount", "5"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(Meta(key), value) << key;
    EXPECT_EQ(EncyptionPrefs::GetEncryptedData("PassedLevels"), "[]");
    // The local list starts empty although the service already holds ch1-lvl1: the local copies
    // are not mirrors of the service.
    EXPECT_EQ(EncyptionPrefs::GetEncryptedData("incomingLevels"), "[]");
    EXPECT_EQ(EncyptionPrefs::GetEncryptedData("BoughtAvatars"), R"(["0","1"])");
    EXPECT_EQ(EncyptionPrefs::GetEncryptedDataInt("HeartCount"), 5);

    // Again at the next start: progress at the service survives, the local copies are reset.
    Await(OfflineController::AddToMetaAsync("PassedLevels", "ch1-lvl1"));
    // Now both places hold ch1-lvl1, so the next call can be seen to keep the one and clear the
    // other.
    OfflineController::UpdateOfflineData("PassedLevels", {"ch1-lvl1"});
    Await(OfflineController::CreateInstanceDataAsync());
    EXPECT_EQ(Meta("PassedLevels"), R"(["ch1-lvl1"])");
    EXPECT_EQ(EncyptionPrefs::GetEncryptedData("PassedLevels"), "[]");
}

// An append returns true only when it has written something. A value already in the list gives
// false and leaves the order alone.
TEST_F(MetaStoreTest, AppendKeepsOrderAndSkipsDuplicates) {
    EXPECT_TRUE(Await(OfflineController::AddToMetaAsync("stickers", "cats")));
    // The quotes check the escaping both ways: they are stored as \" in the JSON text and come
    // back plain from GetBoughtStickers below.
    EXPECT_TRUE(Await(OfflineController::AddToMetaAsync("stickers", "dogs \"wild\"")));
    EXPECT_FALSE(Await(OfflineController::AddToMetaAsync("stickers", "cats")));
    EXPECT_EQ(Meta("stickers"), R"(["cats","dogs \"wild\""])");
    // The log carries the list as it was read before each append: empty for the first sticker,
    // holding cats for the second.
    EXPECT_TRUE(log.Contains("stickers| []"));
    EXPECT_TRUE(log.Contains(R"(stickers| ["cats"])"));
    // Three calls but two writes, because the repeated cats stops after the read.
    EXPECT_EQ(log.Count("Add meta response : True"), 2u);

    // These four return at once and may overlap. Each append reads a list and writes it back, so
    // they use four different keys; two overlapping appends to one key could lose an entry.
    OfflineController::AddNewAvatar("7");
    OfflineController::AddNewIncomingChapter("chapter-2");
    OfflineController::AddIncomingLevel("ch1-lvl2");
    OfflineController::AddNewSticker("birds");
    Settle();
    OfflineController::AddNewPassChapter("chapter-1");
    Settle();
    EXPECT_EQ(Meta("BoughtAvatars"), R"(["0","1","7"])");
    EXPECT_EQ(Meta("incomingChapters"), R"(["chapter-1","chapter-2"])");
    EXPECT_EQ(Meta("incomingLevels"), R"(["ch1-lvl1","ch1-lvl2"])");
    EXPECT_EQ(Meta("PassedChapters"), R"(["chapter-1"])");
    EXPECT_EQ(Await(OfflineController::GetBoughtStickers()), (List{"cats", "dogs \"wild\"", "birds"}));
    EXPECT_EQ(Await(OfflineController::GetBoughtAvatars()), (List{"0", "1", "7"}));
    // The local copies are not touched by appends.
    EXPECT_EQ(EncyptionPrefs::GetEncryptedData("PassedChapters"), "[]");
}

// The 200 coins depend on the append having added the level, so the second win of the same level
// finds it in the list and pays nothing.
TEST_F(MetaStoreTest, FirstWinOfALevelPaysOnce) {
    const int before = ServiceCoins();
    Await(OfflineController::AddNewPassLevelAsync("ch1-lvl1"));
    // Lets the payment finish before the same level is won again.
    Settle();
    Await(OfflineController::AddNewPassLevelAsync("ch1-lvl1"));
    Settle();
    EXPECT_EQ(ServiceCoins(), before + 200);
    EXPECT_EQ(Meta("PassedLevels"), R"(["ch1-lvl1"])");
}

TEST_F(MetaStoreTest, OnlinePlayNeedsThreeWins) {
    Await(OfflineController::AddToMetaAsync("PassedLevels", "ch1-lvl1"));
    Await(OfflineController::AddToMetaAsync("PassedLevels", "ch1-lvl2"));
    // Two wins are one short of the limit; the third opens online play.
    EXPECT_FALSE(Await(OfflineController::CanPlayOnline()));
    Await(OfflineController::AddToMetaAsync("PassedLevels", "ch1-lvl3"));
    EXPECT_TRUE(Await(OfflineController::CanPlayOnline()));
}

// The value is compared as text, not as a number: 05 would parse to 5 and still does not count as
// full, and neither does 6.
TEST_F(MetaStoreTest, FullHeartsMeansExactlyFive) {
    for (const auto& [value, full] : {std::pair{"5", true}, {"4", false}, {"05", false}, {"6", false}}) {
        Await(UserApiRequests::EditMetaData("HeartCount", value));
        EXPECT_EQ(Await(OfflineController::HasEnoughHeart()), full) << value;
    }
}

TEST_F(MetaStoreTest, Hints) {
    EXPECT_EQ(Await(OfflineController::GetHelps()), 3);
    Await(OfflineController::AddHelpMetaAsync(4));
    Await(OfflineController::SubtractHelpMeta());
    // 3 + 4 - 1 = 6; the form that returns at once then adds 2, giving 8.
    EXPECT_EQ(Await(OfflineController::GetHelps()), 6);
    OfflineController::AddHelpMeta(2);
    Settle();
    EXPECT_EQ(Meta("help"), "8");
    // Text that is not a number must raise an error instead of passing for some count of hints.
    ApiTest::ScriptedResponder responder({{200, R"({"value":"many"})"}});
    UseUrl(responder.Url());
    EXPECT_THROW(Await(OfflineController::GetHelps()), std::runtime_error);
}

// Sync overwrites the lists at the service instead of appending to them. Requiring entries in both
// local copies keeps an empty copy from wiping progress stored there.
TEST_F(MetaStoreTest, SyncReplacesTheServiceListsOnlyWhenBothLocalCopiesHaveEntries) {
    OfflineController::UpdateOfflineData("PassedLevels", {"ch1-lvl1", "ch1-lvl2"});
    Await(OfflineController::SyncOfflineInfoAsync());  // chapters copy is empty
    EXPECT_EQ(Meta("PassedLevels"), "[]");

    // The levels copy from the first half is still in place, so adding a chapter is all that was
    // missing.
    OfflineController::UpdateOfflineData("PassedChapters", {"chapter-1"});
    Await(OfflineController::SyncOfflineInfoAsync());
    EXPECT_EQ(Meta("PassedLevels"), R"(["ch1-lvl1","ch1-lvl2"])");
    EXPECT_EQ(Meta("PassedChapters"), R"(["chapter-1"])");
    EXPECT_EQ(OfflineController::GetPassedLevelsCache(), (List{"ch1-lvl1", "ch1-lvl2"}));
    EXPECT_EQ(OfflineController::GetPassedChapterCache(), (List{"chapter-1"}));
}

TEST_F(MetaStoreTest, CampaignCacheFillsTheFourLists) {
    Engine::Object* holder = runtime->CreateObject("Offline");
    auto* controller = holder->AddComponent<OfflineController>();
    runtime->Frame(0);
    EXPECT_EQ(OfflineController::Instance, controller);
    // Before the first caching the field holds no list at all, which is different from a cached
    // empty list such as GetPassChapter_ below.
    EXPECT_FALSE(controller->GetPassLevels_);
    Await(OfflineController::AddToMetaAsync("PassedLevels", "ch1-lvl1"));
    Await(controller->CacheMetaDataAsync());
    EXPECT_EQ(controller->GetPassLevels_, (List{"ch1-lvl1"}));
    EXPECT_EQ(controller->GetPassChapter_, List{});
    EXPECT_EQ(controller->GetIncomingChapters_, (List{"chapter-1"}));
    EXPECT_EQ(controller->GetIncomingLevels_, (List{"ch1-lvl1"}));

    // A failed read stops the sequence; the later lists keep what they held.
    Await(UserApiRequests::DeleteMeta("PassedChapters"));
    // Changes a value that is read after the failing one. Had the sequence gone on, chapter-2
    // would appear in the cached list.
    Await(OfflineController::AddToMetaAsync("incomingChapters", "chapter-2"));
    // Unlike the awaited form, this one has no caller to throw to, so the failed read is only
    // logged.
    controller->CacheMetaData();
    Settle();
    EXPECT_TRUE(log.Contains("[CacheMetaData] the meta value PassedChapters could not be read"));
    EXPECT_EQ(controller->GetIncomingChapters_, (List{"chapter-1"}));

    // Instance is static and would outlive its object, so it has to be cleared on destruction,
    // which the following frame carries out.
    runtime->Destroy(holder);
    runtime->Frame(0);
    EXPECT_EQ(OfflineController::Instance, nullptr);
}

TEST_F(MetaStoreTest, LoginStartsTheInitialDataThroughTheController) {
    Engine::Object* holder = runtime->CreateObject("Offline");
    holder->AddComponent<OfflineController>();
    // Removing one value makes the effect visible: stickers can only be back as an empty list if
    // the login created the initial data again.
    Await(UserApiRequests::DeleteMeta("stickers"));
    Await(UserApiRequests::LogOut());
    EXPECT_EQ(Await(UserApiRequests::LoginUser("meta_player", "secret-pass-1")), Enums::LoginResult::Success);
    Settle();
    EXPECT_EQ(Meta("stickers"), "[]");
}

TEST_F(MetaStoreTest, FailedReadsFailTheAppendAndTheGetters) {
    // A single scripted 500 serves for all the requests of this test.
    ApiTest::ScriptedResponder responder({{500, ""}});
    UseUrl(responder.Url());
    EXPECT_THROW(Await(OfflineController::AddToMetaAsync("stickers", "x")), std::runtime_error);
    EXPECT_THROW(Await(OfflineController::GetPassLevels()), std::runtime_error);
    OfflineController::AddToMeta("stickers", "x");
    Settle();
    EXPECT_TRUE(log.Contains("[AddToMeta] the meta value stickers could not be read"));
    // One read for each of the two awaited calls and one for the logged append. The count is taken
    // before HasEnoughHeart, which is not part of it.
    EXPECT_EQ(responder.RequestCount(), 3u);  // reads only, no write
    // This question does not throw on a failed read as the getters do; it answers false.
    EXPECT_FALSE(Await(OfflineController::HasEnoughHeart()));
}

// A level whose record the service refused is not a first win: no coins are paid for it, and the
// next win, once recorded, pays them.
TEST_F(MetaStoreTest, ARefusedWriteIsNotAnAppendAndPaysNothing) {
    // The first answer makes the level look new, so the append goes on to its write, which the
    // second answer refuses.
    ApiTest::ScriptedResponder responder({{200, R"({"value":"[]"})"}, {500, ""}});
    UseUrl(responder.Url());
    EXPECT_FALSE(Await(OfflineController::AddNewPassLevelAsync("ch1-lvl1")));
    // Gives a payment sent by mistake time to arrive and be counted.
    Settle();
    EXPECT_EQ(responder.RequestCount(), 2u) << "a read and the refused write, and no coin change";
}

}  // namespace
