// The start-up of the client against our server: where it stops, what it writes, and what it mends.

#include <fstream>

#include "../server_web/TestServer.h"
#include "ClientWorld.h"
#include "RtcTestSupport.h"
#include "app/GameDataLoader.h"
#include "engine/Platform.h"
#include "engine/Prefs.h"
#include "engine/Ui.h"
#include "online/Network/NetworkController.h"
#include "server/storage/Storage.h"
#include "settings/EncyptionPrefs.h"
#include "wordstore/OfflineDatabaseCreator.h"

namespace AppTest {
namespace {

using Brenvo::Controllers::GameDataLoader;
using Brenvo::Library::EncyptionPrefs;

// Fixture for the start-up tests. A test takes a Device, calls Start on it, moves time on with
// RunUntil or RunFor, then reads the loader, the scene, the log and the stored prefs. Stop
// followed by Start with the same Device stands for the next run on that phone, so what the first
// run stored is found again.
class Startup : public ClientWorld {
protected:
    // Read from the static on each call, and it can be null: a caller that may run before the
    // loader exists has to test it first, as the second-start test does.
    GameDataLoader* Loader() { return GameDataLoader::Instance; }
    // Runs a while and checks the start-up did not go on to the main menu.
    void ExpectStoppedInLoading() {
        // The ten seconds give a start-up that should be stuck the time to go on by mistake.
        // Checked at once, the scene would still be "Loading" either way.
        RunFor(10);
        EXPECT_EQ(Rt().ActiveSceneName(), "Loading");
        // Guards the dereference below. A failed ASSERT leaves this helper only; the calling test
        // goes on.
        ASSERT_NE(Loader(), nullptr);
        EXPECT_FALSE(Loader()->CanRun());
    }
};

// Follows one queue of nine tasks through two stops: one task done at the privacy page, then five
// done at the sign-up page, where a device without a login stays.
TEST_F(Startup, NewDeviceWaitsForThePrivacyPageThenStopsAtSignUp) {
    Device phone;
    Start(phone);
    ASSERT_TRUE(RunUntil([&] { return Shown("Canvas/PrivacyPage/Panel"); }));
    RunFor(5);
    EXPECT_EQ(Loader()->DoneTasks(), 1) << "the queue waits at the privacy page";
    // The key must be absent before the press, or finding "true" afterwards would not show that
    // the button wrote it.
    EXPECT_FALSE(Engine::Prefs::HasKey("once"));

    Press("AcceptBtn");
    EXPECT_EQ(Engine::Prefs::GetString("once"), "true");
    ASSERT_TRUE(RunUntil([&] { return Shown("Canvas/SignUp&SingInPage/Panel"); }));
    EXPECT_FALSE(Shown("Canvas/PrivacyPage/Panel"));
    ExpectStoppedInLoading();
    EXPECT_EQ(Loader()->AllTasks(), 9);
    EXPECT_EQ(Loader()->DoneTasks(), 5);
    // The bar shows done tasks over all tasks, here 5 / 9, about 0.5556. The value is a rounded
    // float, hence the tolerance instead of an exact comparison.
    EXPECT_NEAR(Rt().Find("Canvas/ProgressBar/Fill")->GetComponent<Engine::Image>()->fillAmount, 5.0f / 9,
                1e-5);
    // Nothing after the login check ran: no defaults, no word list, no device or connection check.
    EXPECT_FALSE(Engine::Prefs::HasKey("music"));
    EXPECT_FALSE(Brenvo::OfflineDatabase::OfflineDatabaseCreator::HaveDatabase());
    EXPECT_FALSE(Logged("another account is online"));
    EXPECT_FALSE(Logged("connected to server"));
}

// The device comes with a login, so neither page of the previous test holds the queue and the
// steps behind the login check run: the defaults, the word list, the device check and the
// connection.
TEST_F(Startup, ALoggedInPlayerReachesTheMenuWithTheFirstRunDefaults) {
    const Device phone = PlayerDevice("first_runner");
    Start(phone);
    ASSERT_TRUE(WaitForScene("MainScene"));
    // A step that throws is logged under this tag, as AStepThatThrowsIsLoggedAndTheMenuStillOpens
    // checks, so its absence means that no step was skipped over by an exception.
    EXPECT_FALSE(Logged("[GameDataLoader]"));
    EXPECT_TRUE(Logged("another account is online: False"));
    EXPECT_TRUE(Logged("connected to server, my id: "));
    // The expected values come from the loader's own table, so a default added there is checked
    // here without a change to this test.
    for (const auto& d : GameDataLoader::FirstRunDefaults()) {
        if (std::string(d.key) == "HeartInfo") continue;  // the heart timers own it from now on
        // An encrypted default has to be read back through EncyptionPrefs, the others through the
        // plain prefs. The "<absent>" fallback keeps a missing key from passing as a default whose
        // value is empty.
        const std::string stored = d.encrypted ? EncyptionPrefs::GetEncryptedData(d.key).value_or("<absent>")
                                               : Engine::Prefs::GetString(d.key, "<absent>");
        EXPECT_EQ(stored, d.value) << d.key;
    }
    EXPECT_TRUE(Brenvo::OfflineDatabase::OfflineDatabaseCreator::HaveDatabase());
    // The realtime server links this connection to the account.
    const auto id = Brenvo::Network::NetworkController::Instance->Id();
    // The id is dereferenced for the request below, so the test must end here if there is none.
    ASSERT_TRUE(id);
    const auto memory = BrenvoServer::Testing::Http(
        "GET", server->RtcApiUrl() + "/client/readClientMemory?id=" + BrenvoServer::Testing::UrlEncode(*id) +
                   "&dataType=0");
    ASSERT_EQ(memory.Code(), 1) << memory.text;
    // "myId" is the entry that ties a realtime connection to an account;
    // AnotherDeviceInPlayStopsWithABoxThatQuits writes the same key by hand to imitate a second
    // phone.
    EXPECT_EQ(memory.Body()["myId"], AccountId());

    // The realtime calls carry the login token: with it the server acts for this connection, with a
    // token of no account it refuses.
    auto* connection = Brenvo::Network::NetworkController::Instance->Connection();
    ASSERT_NE(connection, nullptr);
    // This write has to succeed first. The one after the token change uses the same connection and
    // key, so its refusal can then only come from the token.
    EXPECT_EQ(Await(connection->WriteDataOnClientMemory("level", 3)),
              BrenvoRtc::Enums::ApiResponseCode::Success);
    connection->SetAuthorizationToken(std::string("no-such-token"));
    EXPECT_NE(Await(connection->WriteDataOnClientMemory("level", 4)),
              BrenvoRtc::Enums::ApiResponseCode::Success);
}

// Two encrypted and two plain values are changed between the runs, so both kinds of storage are
// covered. A start-up that wrote its defaults without looking for the key first would overwrite
// them.
TEST_F(Startup, ASecondStartWritesNoDefaultOverAStoredValue) {
    const Device phone = PlayerDevice("second_start");
    Start(phone);
    ASSERT_TRUE(WaitForScene("MainScene"));
    EncyptionPrefs::SetEncryptedData("SlotChance", "0");
    EncyptionPrefs::SetEncryptedData("shouldCounting", "true");
    Engine::Prefs::SetString("music", "False");
    Engine::Prefs::SetString("OfflineNewWords", R"(["کلمه"])");
    Stop();

    Start(phone);
    // On a new device the queue waits at the privacy page with one task done. Two done therefore
    // means that step is over, and the page would be on screen by now if it had been asked for
    // again.
    RunUntil([&] { return Loader() && Loader()->DoneTasks() >= 2; });
    EXPECT_FALSE(Shown("Canvas/PrivacyPage/Panel"));
    ASSERT_TRUE(WaitForScene("MainScene"));
    EXPECT_EQ(EncyptionPrefs::GetEncryptedData("SlotChance"), "0");
    EXPECT_EQ(EncyptionPrefs::GetEncryptedData("shouldCounting"), "true");
    EXPECT_EQ(Engine::Prefs::GetString("music"), "False");
    EXPECT_EQ(Engine::Prefs::GetString("OfflineNewWords"), R"(["کلمه"])");
}

TEST_F(Startup, BannedAndDisabledAccountsStopWithTheirNotification) {
    struct Case {
        std::string name;
        bool banned;
        std::string message;
    };
    const Case cases[] = {
        {"banned_player", true, "اکانت شما محدود می‌باشد"},
        {"disabled_player", false, "اکانت شما فعال نمی‌باشد"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Device phone = PlayerDevice(c.name);
        Start(phone);
        const int64_t id = AccountId();
        {
            BrenvoServer::Storage::Storage storage(serverData.path(),
                                                   BrenvoTest::TestDatabaseSetting(serverData.path()));
            if (c.banned)
                storage.users.SetBanned(id, true, 0);
            else
                storage.users.SetActivated(id, false, 0);
        }
        Start(phone);
        ASSERT_TRUE(RunUntil([&] { return Notification() == c.message; }));
        ExpectStoppedInLoading();
        EXPECT_EQ(Loader()->DoneTasks(), 5);
        EXPECT_FALSE(Shown("Canvas/SignUp&SingInPage/Panel"));
        log.Clear();
    }
}

TEST_F(Startup, AnotherDeviceInPlayStopsWithABoxThatQuits) {
    const Device phone = PlayerDevice("two_phones");
    Start(phone);
    const int64_t id = AccountId();
    Stop();

    // The other phone: a live realtime connection that named this account.
    BrenvoServer::Testing::StreamProbe other(server->RtcPort());
    const std::string otherId = other.ReadId();
    const auto written =
        BrenvoServer::Testing::Http("POST", server->RtcApiUrl() + "/client/addDataOnMemory",
                                    nlohmann::json{{"Id", otherId}, {"Key", "myId"}, {"Value", id}}.dump());
    ASSERT_EQ(written.Code(), 1) << written.text;

    log.Clear();
    Start(phone);
    ASSERT_TRUE(RunUntil([&] {
        return BoxText() ==
               "یک دستگاه دیگر در بازی فعال می‌باشد لطفا از بازی "
               "خارج "
               "شوید";
    }));
    EXPECT_TRUE(Logged("another account is online: True"));
    ExpectStoppedInLoading();
    EXPECT_FALSE(Logged("connected to server"));
    Press("YesBtn");
    EXPECT_TRUE(Rt().quitRequested);
}

TEST_F(Startup, NoRealtimeServerStopsWithABoxThatQuits) {
    const Device phone = PlayerDevice("no_realtime");
    RunOptions options;
    options.rtcPort = UnusedPort();
    Start(phone, options);
    ASSERT_TRUE(RunUntil(
        [&] { return BoxText() == "دستگاه شما به اینترنت متصل نمی‌باشد"; },
        60));
    ExpectStoppedInLoading();
    EXPECT_EQ(Loader()->DoneTasks(), 9);
    Press("YesBtn");
    EXPECT_TRUE(Rt().quitRequested);
}

TEST_F(Startup, AStepThatThrowsIsLoggedAndTheMenuStillOpens) {
    const Device phone = PlayerDevice("copied_settings");
    // A token that this device cannot decrypt (settings copied from elsewhere): the login check throws.
    Start(phone);
    // Written through the plain prefs and not through EncyptionPrefs, so the next start finds a
    // token entry that was never encrypted on this device.
    Engine::Prefs::SetString(EncyptionPrefs::TokenKey, "bm90IGEgY2lwaGVy");
    Stop();
    Start(phone);
    ASSERT_TRUE(WaitForScene("MainScene", 60));
    // The menu opening is not enough: without this line the test would also pass if the step had
    // not thrown at all.
    EXPECT_TRUE(Logged("[GameDataLoader]"));
}

TEST_F(Startup, ADamagedWordListIsReplacedByTheShippedOne) {
    using Brenvo::OfflineDatabase::OfflineDatabaseCreator;
    const Device phone = PlayerDevice("damaged_words");
    Start(phone);
    ASSERT_TRUE(WaitForScene("MainScene"));
    // Measured in a healthy run instead of being written as a number, so the shipped list may grow
    // without breaking the test.
    const size_t shipped = OfflineDatabaseCreator::LoadWords().size();
    Stop();
    // Done after Stop, so that no running client holds or rewrites the file. The stream is a
    // temporary and closes at the end of this statement, so the damaged content is on disk before
    // the next Start.
    std::ofstream(phone.Path("/database.data"), std::ios::binary | std::ios::trunc) << "not a word list";

    Start(phone);
    ASSERT_TRUE(WaitForScene("MainScene"));
    EXPECT_TRUE(Logged("the stored word list cannot be read"));
    EXPECT_EQ(OfflineDatabaseCreator::LoadWords().size(), shipped);
    Stop();
    // The repaired file serves the next run too.
    log.Clear();
    Start(phone);
    ASSERT_TRUE(WaitForScene("MainScene"));
    // The repair run logged this very line, so the check depends on the log having been cleared
    // after that run was stopped.
    EXPECT_FALSE(Logged("the stored word list cannot be read"));
}

TEST_F(Startup, ChecksThatWarnDoNotStopTheStartUp) {
    // The service sees loopback as a VPN address and wants a newer build than ours.
    RestartServer(R"("vpnAddressRanges": ["127.0.0.0/8"], "minimumClientBuild": 5)");
    const Device phone = PlayerDevice("warned_player");
    RunOptions options;
    options.ignoreCheckUpdate = false;
    Start(phone, options);
    ASSERT_TRUE(RunUntil([&] { return BoxText().find("نسخه جدید برنامه در دسترس است.\n") == 0; }));
    ASSERT_TRUE(RunUntil([&] {
        return Notification() ==
               "در صورتی که از قندشکن استفاده می‌کنید آن را خاموش "
               "کنید";
    }));
    ASSERT_TRUE(WaitForScene("MainScene"));
    Stop();

    // The update box's button opens the store page and quits.
    std::vector<std::string> opened;
    Engine::Platform::SetOpenUrlHandler([&](const std::string& url) { opened.push_back(url); });
    Start(phone, options);
    ASSERT_TRUE(RunUntil([&] { return BoxText().find("نسخه جدید برنامه در دسترس است.\n") == 0; }));
    Press("YesBtn");
    EXPECT_EQ(opened, std::vector<std::string>{"https://store.example/app/ir.brenvo.test"});
    EXPECT_TRUE(Rt().quitRequested);
    Engine::Platform::SetOpenUrlHandler(nullptr);
}

// Without the servers the start-up's box promises to quit, and every way through keeps it.
class NoServer : public Startup {
protected:
    static constexpr const char* kNoInternet =
        "دستگاه شما به اینترنت متصل نمی‌باشد";

    // A box is known by its shape: somewhere below it lie both a "Text" and a "YesBtn". Other
    // children of the canvas give null and are passed over by the callers.
    static Engine::Text* BoxTextOf(Engine::Object& box) {
        Engine::Object* text = box.FindDeep("Text");
        return text && box.FindDeep("YesBtn") ? text->GetComponent<Engine::Text>() : nullptr;
    }
    // The texts of the message boxes on screen, bottom first; each one must have a button to press.
    std::vector<std::string> ShownBoxes() {
        std::vector<std::string> texts;
        Engine::Object* canvas = Rt().FindWithTag("Canvas");
        if (!canvas) return texts;
        for (const auto& child : canvas->children()) {
            Engine::Text* text = BoxTextOf(*child);
            if (!child->ActiveInHierarchy() || !text) continue;
            // Cannot be null here, because BoxTextOf returns a text only for a child that also has
            // a "YesBtn".
            Engine::Object* yes = child->FindDeep("YesBtn");
            EXPECT_TRUE(yes->ActiveInHierarchy() && yes->GetComponent<Engine::Button>()->interactable)
                << "a box with no way on: " << text->text;
            texts.push_back(text->text);
        }
        return texts;
    }
    // Presses the button of the box showing `text`, wherever it lies in the stack.
    void PressBox(const std::string& text) {
        // Goes from the box's text to its own button and invokes the click directly. Two open
        // boxes both have a "YesBtn", so the name alone would not say which one is meant.
        for (const auto& child : Rt().FindWithTag("Canvas")->children()) {
            Engine::Text* shown = BoxTextOf(*child);
            if (!child->ActiveInHierarchy() || !shown || shown->text != text) continue;
            child->FindDeep("YesBtn")->GetComponent<Engine::Button>()->onClick.Invoke();
            // The click may close the box and so change the list of children being walked, so the
            // loop must not go on after it.
            return;
        }
        ADD_FAILURE() << "no box shows " << text;
    }
    // After the quit the game stays where it was: no box opens over it, no scene starts again.
    void ExpectQuitHolds() {
        EXPECT_TRUE(Rt().quitRequested);
        const std::string scene = Rt().ActiveSceneName();
        // The version check logs this tag when the start-up runs, so an unchanged count over the
        // wait means that the start-up did not begin again. The scene and the boxes are noted
        // before the wait for the same comparison.
        const size_t checks = log.Count("[ValidateClientVersion]");
        const std::vector<std::string> boxes = ShownBoxes();
        RunFor(10);
        EXPECT_TRUE(Rt().quitRequested);
        EXPECT_EQ(Rt().ActiveSceneName(), scene);
        EXPECT_EQ(log.Count("[ValidateClientVersion]"), checks) << "the start-up ran again";
        EXPECT_EQ(ShownBoxes(), boxes);
    }
    static RunOptions Checked() {
        RunOptions options;
        options.ignoreCheckUpdate = false;
        return options;
    }
};

TEST_F(NoServer, AReturningPlayerIsToldThereIsNoConnectionAndItsButtonQuits) {
    const Device phone = PlayerDevice("offline_returner");
    // The services' ports with nobody listening, as after the server process ended.
    RunOptions stopped = Checked();
    stopped.apiUrl = "http://127.0.0.1:" + std::to_string(UnusedPort());
    stopped.rtcPort = UnusedPort();
    std::vector<std::string> opened;
    Engine::Platform::SetOpenUrlHandler([&](const std::string& url) { opened.push_back(url); });
    Start(phone, stopped);
    // A version request that failed is no outdated build: no update box, no store page.
    ASSERT_TRUE(RunUntil([&] { return !ShownBoxes().empty(); }, 60));
    RunFor(5);
    EXPECT_EQ(ShownBoxes(), std::vector<std::string>{kNoInternet});
    EXPECT_FALSE(Rt().quitRequested);
    PressBox(kNoInternet);
    EXPECT_TRUE(opened.empty());
    ExpectQuitHolds();
    Engine::Platform::SetOpenUrlHandler(nullptr);
}

TEST_F(NoServer, ServersGoneFromTheMenuLeadThroughLoadingToTheQuit) {
    const Device phone = PlayerDevice("menu_player");
    Start(phone, Checked());
    ASSERT_TRUE(WaitForScene("MainScene"));
    server->Stop();
    // The lost stream's box and its timer lead to "Loading", whose checks end in the quit boxes.
    ASSERT_TRUE(WaitForScene("Loading"));
    ASSERT_TRUE(RunUntil([&] { return !ShownBoxes().empty(); }, 60));
    RunFor(5);
    EXPECT_EQ(ShownBoxes(), std::vector<std::string>{kNoInternet});
    PressBox(kNoInternet);
    ExpectQuitHolds();
}

TEST_F(NoServer, AStreamLostAfterTheQuitOpensNoBoxAndNoLoading) {
    const Device phone = PlayerDevice("quitting_player");
    Start(phone);
    ASSERT_TRUE(WaitForScene("MainScene"));
    // The quit comes before the server stops, and that order is the point: in the previous test
    // the same loss of the stream leads back to "Loading".
    Engine::Platform::Quit();
    server->Stop();
    RunFor(1);
    EXPECT_TRUE(ShownBoxes().empty());
    // The scene noted inside is the menu and the list of boxes is empty, so a box or a scene
    // change in the following ten seconds fails the test.
    ExpectQuitHolds();
}

}  // namespace
}  // namespace AppTest
