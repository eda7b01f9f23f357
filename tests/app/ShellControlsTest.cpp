// Scene routing and the menus' small controls.

#include <SDL_rect.h>

#include <vector>

#include "ClientWorld.h"
#include "EngineFixture.h"
#include "ScreenCapture.h"
#include "app/BackBtnController.h"
#include "app/CloseAppController.h"
#include "app/GameButton.h"
#include "app/SceneController.h"
#include "engine/Platform.h"
#include "engine/Ui.h"
#include "online/Network/NetworkController.h"
#include "ui/MessageBoxesController.h"

namespace AppTest {
namespace {

using namespace Brenvo::Controllers;

// --- the menu entries, against the service

class MenuEntries : public ClientWorld {
protected:
    // Looked up at each call instead of being kept, so the controller comes from the Canvas that
    // is there now.
    SceneController* Router() { return Rt().Find("Canvas")->GetComponent<SceneController>(); }
};

TEST_F(MenuEntries, OnlinePlayNeedsThreeWonLevelsThenAHeart) {
    InMainMenu("online_door");
    struct Case {
        std::string passed, hearts;
        std::string box, notification, scene;
    };
    // The second case fails both conditions and expects only the box about levels, which pins the
    // order: won levels are checked before hearts. The third has the three levels but no heart, so
    // only the notification appears. All of them must stay in MainScene.
    const Case cases[] = {
        {R"(["ch1-lvl1","ch1-lvl2"])", "5", "شما باید سه مرحله بازی آفلاین را تمام کرده باشید", "",
         "MainScene"},
        {R"(["ch1-lvl1","ch1-lvl2"])", "0", "شما باید سه مرحله بازی آفلاین را تمام کرده باشید", "",
         "MainScene"},
        {R"(["ch1-lvl1","ch1-lvl2","ch1-lvl3"])", "0", "", "قلب کافی برای بازی ندارید", "MainScene"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passed + " / " + c.hearts);
        SetMeta("PassedLevels", c.passed);
        SetMeta("HeartCount", c.hearts);
        Press("OnlineBtn");
        Settle();
        RunFor(0.2);
        EXPECT_EQ(BoxText(), c.box);
        EXPECT_EQ(Notification(), c.notification);
        EXPECT_EQ(Rt().ActiveSceneName(), c.scene);
        // Closes the box before the next case, so that a text left open cannot be read as that
        // case's answer.
        if (!c.box.empty()) Press("YesBtn");
    }
}

TEST_F(MenuEntries, MoreHeartsRunsTheRewardBelowFullHearts) {
    InMainMenu("ad_watcher");
    int rewards = 0;
    // The handler is static and holds a reference to the local counter, so it is cleared at the
    // end of the test, before the counter goes out of scope.
    SceneController::RewardedAdHandler = [&] { ++rewards; };
    SetMeta("HeartCount", "5");
    Router()->ShowAds();
    Settle();
    EXPECT_EQ(BoxText(), "شما قلب کافی دارید");
    EXPECT_EQ(rewards, 0);
    Press("YesBtn");

    SetMeta("HeartCount", "4");
    // Emptied so that the "in editor" line found below can only come from the second ShowAds call.
    log.Clear();
    Router()->ShowAds();
    Settle();
    EXPECT_EQ(rewards, 1);
    EXPECT_TRUE(Logged("in editor"));
    SceneController::RewardedAdHandler = nullptr;
}

TEST_F(MenuEntries, TheCampaignOpensWithTheChapterList) {
    InMainMenu("campaign_door");
    Press("OfflineBtn");
    ASSERT_TRUE(WaitForScene("OfflineScene"));
    // The scene being active is not enough: the chapter entries may turn up some frames later, so
    // the test waits for the first one before it looks at the panels.
    ASSERT_TRUE(RunUntil([&] { return Rt().Find("chapter-1") != nullptr; }));
    EXPECT_TRUE(Shown("Canvas/ChapterPanel"));
    EXPECT_FALSE(Shown("Canvas/LevelPanel"));
    Press("Canvas/HelpBtn");
    EXPECT_TRUE(Shown("Canvas/HelpPanel/Panel"));
    Press("HelpCloseBtn");
    EXPECT_FALSE(Shown("Canvas/HelpPanel/Panel"));
    Press("Canvas/TopBar/BackBtn");
    EXPECT_TRUE(WaitForScene("MainScene"));
}

TEST_F(MenuEntries, TheQuitDialogOpensOncePerBackKeyPressAndQuits) {
    InMainMenu("leaving_soon");
    auto* quit = Rt().Find("Canvas")->GetComponent<CloseAppController>();
    Engine::Input::PressBackKey();
    RunFor(0.1);
    EXPECT_TRUE(Shown("Canvas/ClosePanel"));
    Press("CloseNoBtn");
    // Held down, the key does not open it again.
    Engine::Input::SetBackKeyHeld(true);
    RunFor(0.3);
    Engine::Input::SetBackKeyHeld(false);
    EXPECT_FALSE(Shown("Canvas/ClosePanel"));
    quit->backBtn();
    // Checked before quitting, as the disconnected state expected afterwards would prove nothing
    // if the client had never been connected.
    ASSERT_TRUE(Brenvo::Network::NetworkController::Instance->IsConnected());
    Press("CloseYesBtn");
    EXPECT_TRUE(Rt().quitRequested);
    EXPECT_FALSE(Brenvo::Network::NetworkController::Instance->IsConnected());
}

// --- where notifications go

void ActiveTitles(Engine::Object& object, std::vector<Engine::Object*>& out) {
    // Walks the tree depth first. An inactive child is skipped with everything below it, so a
    // title inside a closed panel is not collected even if its own flag is on. The starting object
    // itself is not tested, and the pointers added to the list do not own their objects.
    for (const auto& child : object.children()) {
        if (!child->activeSelf()) continue;
        if (child->name().ends_with("Title")) out.push_back(child.get());
        ActiveTitles(*child, out);
    }
}

class NotificationPlace : public ClientWorld {
protected:
    // A notification on the screen as it is now: drawn as the window draws it, the card meets no title
    // of the screen or of a panel open on it.
    void ExpectNoTitleHidden(const std::string& where) {
        SCOPED_TRACE(where);
        RunFor(1);  // panels slide in
        auto* boxes = MessageBoxesController::Instance;
        ASSERT_NE(boxes, nullptr);
        boxes->PreloadNotif();
        boxes->SendNotif("درخواست دوستی شما ارسال شد", 3, Brenvo::Enums::NotifColor::Success);
        ScreenCapture screen;
        ASSERT_TRUE(screen.Ok());
        // DrawnRect answers for the last drawing, so this has to come after SendNotif and before
        // any rectangle is asked for.
        screen.Draw();
        const auto card = screen.DrawnRect(boxes->PreloadInstance.lock().get());
        ASSERT_TRUE(card.has_value());
        EXPECT_GE(card->y, 0);
        EXPECT_LE(card->y + card->h, screen.Height());
        std::vector<Engine::Object*> titles;
        ActiveTitles(*Rt().Find("Canvas"), titles);
        int seen = 0;
        for (Engine::Object* title : titles) {
            const auto drawn = screen.DrawnRect(title);
            // A title can be active and still leave nothing on the screen; without a rectangle, or
            // with an empty one, it cannot be covered. The count of the others keeps the test from
            // passing when every title was skipped.
            if (!drawn || drawn->w == 0 || drawn->h == 0) continue;
            ++seen;
            // Rectangles that only touch do not intersect for SDL: a card with y 0 and height 100
            // is clear of a title starting at y 100, but not of one starting at 99.
            EXPECT_FALSE(SDL_HasIntersection(&*card, &*drawn)) << title->Path();
        }
        EXPECT_GT(seen, 0) << "a screen with a title to keep clear";
        // With 0 frames nothing steps the clock, so the picture shows the same moment that was
        // measured above.
        screen.Save(
            "notification-" + where, [] {}, 0);
        RunFor(3.5);
    }
};

TEST_F(NotificationPlace, TheCardHidesNoTitleOnAnyScreen) {
    // The sign-up page, before there is an account.
    Start(Device{});
    ASSERT_TRUE(RunUntil([&] { return Shown("Canvas/PrivacyPage/Panel"); }));
    Press("AcceptBtn");
    ASSERT_TRUE(RunUntil([&] { return Shown("Canvas/SignUp&SingInPage/Panel"); }));
    ExpectNoTitleHidden("signup");
    // The run without an account has to end here, because InMainMenu below goes on with a player
    // of its own.
    Stop();

    InMainMenu("notif_place");
    SetMeta("PassedLevels", R"(["ch1-lvl1","ch1-lvl2","ch1-lvl3"])");
    Press("Canvas/TopBar/ProfileBtn");
    ExpectNoTitleHidden("account");
    Press("Canvas/TopBar/ProfileBtn");
    RunFor(1);
    Press("FriendsBtn");
    ExpectNoTitleHidden("friends");

    for (const char* scene : {"StoreScene"}) {
        Rt().LoadSceneAsync(scene);
        ASSERT_TRUE(WaitForScene(scene));
        Settle();
        ExpectNoTitleHidden(scene);
    }
}

// --- the small controls, on a bare runtime

class SmallControls : public EngineTest::EngineFixture {
protected:
    // Gives the back key test a scene it can load by name: a file with one object, and a
    // registration that adds nothing to it.
    SmallControls() {
        assets.Write("scenes/BackKeyScene.json", R"({"objects": [{"name": "Root"}]})");
        Engine::Runtime::RegisterScene("BackKeyScene", [](Engine::Scene&) {});
    }
};

TEST_F(SmallControls, ToggleTwiceComesBackAndRunsItsActionEachTime) {
    Engine::Object* o = runtime->CreateObject("Tab");
    o->AddComponent<Engine::Image>()->sprite = "off";
    auto* clicks = o->AddComponent<Engine::Button>();
    auto* b = o->AddComponent<GameButton>();
    b->UnSelectImage = "off";
    b->SelectedImage = "on";
    int editorRuns = 0, events = 0;
    b->onClickInEditor.AddListener([&] { ++editorRuns; });
    b->event1.AddListener([&] { ++events; });
    clicks->onClick.AddListener([] {});  // added at run time: the toggle removes it

    b->ToggleButton();
    EXPECT_TRUE(b->isPressed);
    EXPECT_EQ(b->BtnImage->sprite, "on");
    b->ToggleButton();
    EXPECT_FALSE(b->isPressed);
    EXPECT_EQ(b->BtnImage->sprite, "off");
    EXPECT_EQ(events, 2);
    // One listener is left after one added by hand and two toggles, so toggling replaces the
    // run-time listeners instead of piling them up. The click then reaches onClickInEditor exactly
    // once.
    EXPECT_EQ(clicks->onClick.ListenerCount(), 1u);
    clicks->Click();
    EXPECT_EQ(editorRuns, 1);
}

TEST_F(SmallControls, TheBackKeyRunsTheSceneActionInEveryFrameItIsDown) {
    runtime->LoadScene("BackKeyScene");
    auto* back = runtime->CreateObject("Back")->AddComponent<BackBtnController>();
    int here = 0, elsewhere = 0;
    BackInfo mine;
    mine.SceneName = "BackKeyScene";
    mine.OnBackEvent.AddListener([&] { ++here; });
    BackInfo other;
    other.SceneName = "OtherScene";
    other.OnBackEvent.AddListener([&] { ++elsewhere; });
    // The entry for the other scene goes in first, so the right action can run only if it is
    // chosen by scene name and not by position.
    back->BackInfo.push_back(std::move(other));
    back->BackInfo.push_back(std::move(mine));

    Engine::Input::SetBackKeyHeld(true);
    // Three frames with the key down give three runs, and the frame after the release adds none.
    // This differs from the quit dialog, which a held key does not open again.
    for (int i = 0; i < 3; ++i) runtime->Frame(1.0f / 30);
    Engine::Input::SetBackKeyHeld(false);
    runtime->Frame(1.0f / 30);
    EXPECT_EQ(here, 3);
    EXPECT_EQ(elsewhere, 0);

    // With the flag off a fresh press is ignored, so the count stays at 3 from the frames above.
    back->CanRunByEscape = false;
    Engine::Input::PressBackKey();
    runtime->Frame(1.0f / 30);
    EXPECT_EQ(here, 3);
}

}  // namespace
}  // namespace AppTest
