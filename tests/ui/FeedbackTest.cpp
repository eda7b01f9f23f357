/*
 * Exercises the game's feedback to the player: animated panels, notification cards, message boxes,
 * sounds and chat bubbles. SetUp writes a small Panels scene into the test's asset folder,
 * registers the services it needs and loads it. Tests then act mostly through the controllers'
 * static instances and move the engine's time on with RunFor or Frame, so results that depend on a
 * timer or a component's start are checked only after such a step. Sound goes to a recording
 * backend, whose clip list shows what was played and in which order.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "EngineFixture.h"
#include "engine/Animator.h"
#include "engine/Audio.h"
#include "engine/Prefs.h"
#include "engine/Ui.h"
#include "engine/UiDriver.h"
#include "ui/AnimatorController.h"
#include "ui/FeedbackServices.h"
#include "ui/GameSoundController.h"
#include "ui/MessageBoxManager.h"
#include "ui/MessageBoxesController.h"
#include "ui/NotifCard.h"
#include "ui/SmallComponents.h"

using namespace Engine;
using namespace Brenvo::Controllers;
using Brenvo::Enums::NotifColor;
using Brenvo::Models::GameSounds;

namespace {

class FeedbackTest : public EngineTest::EngineFixture {
protected:
    void SetUp() override {
        // Without copy options this takes the files directly in the templates folder but does not
        // descend into subfolders.
        std::filesystem::copy(std::string(BRENVO_SOURCE_ASSETS_DIR) + "/templates",
                              assets.path() + "/templates");
        // The animators declare the parameters that commands may set, with names that start with a
        // digit or hold spaces. Plain has no animator, for the command that must fail on such a
        // panel.
        assets.Write("scenes/Panels.json", R"({"objects":[{"name":"Canvas","tag":"Canvas","children":[
            {"name":"WinLosePanel","animator":{"bools":{"Win":false,"0RematchNotif":false}}},
            {"name":"PrivacyPage","animator":{"bools":{"Privacy Panel Controller":false},"ints":{"Mode":3,"Other":4}}},
            {"name":"Plain"}]}]})");
        // Registration has to come before LoadScene, which runs this function to put the services
        // into the scene.
        Runtime::RegisterScene("Panels", [](Scene&) { AddFeedbackServices(); });
        audio = std::make_shared<RecordingAudioBackend>();
        // Installed before the scene loads, so anything played during loading would be recorded
        // too.
        Audio::SetBackend(audio);
        runtime->LoadScene("Panels");
    }
    // The backend is set through a static call and would otherwise outlast this test.
    void TearDown() override { Audio::SetBackend(nullptr); }

    Animator* AnimatorOf(const char* name) { return runtime->Find(name)->GetComponent<Animator>(); }
    // A hidden card can still be found by name, so the count goes by whether the card and its
    // parents are active.
    size_t VisibleCards() {
        size_t n = 0;
        for (Object* o : runtime->FindAllByName("NotifCard"))
            if (o->ActiveInHierarchy()) ++n;
        return n;
    }
    std::shared_ptr<RecordingAudioBackend> audio;
};

TEST_F(FeedbackTest, PanelCommandsSetTheNamedParameter) {
    struct Case {
        std::string command;
        const char* panel;
        const char* param;
        bool value;
    };
    // A command reads panel.parameter.value. The cases share one scene, so the third has to undo
    // what the second set. The last one shows that the value is read without regard to case.
    const Case cases[] = {
        {"WinLosePanel.0RematchNotif.true", "WinLosePanel", "0RematchNotif", true},
        {"PrivacyPage.Privacy Panel Controller.true", "PrivacyPage", "Privacy Panel Controller", true},
        {"PrivacyPage.Privacy Panel Controller.false", "PrivacyPage", "Privacy Panel Controller", false},
        {"WinLosePanel.Win.TRUE", "WinLosePanel", "Win", true},
    };
    for (const Case& c : cases) {
        AnimatorController::Instance->SetBool(c.command);
        EXPECT_EQ(AnimatorOf(c.panel)->GetBool(c.param), c.value) << c.command;
    }
}

TEST_F(FeedbackTest, APulseFallsBackAfterHalfASecondOnlyForExactlyFourPartsEndingInOne) {
    struct Case {
        std::string command;
        bool afterPulse;
    };
    // A fourth part of 1 turns the command into a pulse that sets the value and later takes it
    // back. A 0 there, a fifth part or no fourth part leaves the value standing.
    const Case cases[] = {{"WinLosePanel.Win.true.1", false},
                          {"WinLosePanel.Win.true.0", true},
                          {"WinLosePanel.Win.true.1.x", true},
                          {"WinLosePanel.Win.true", true}};
    for (const Case& c : cases) {
        // The previous case may have left Win true, which would hide a command that did nothing.
        AnimatorOf("WinLosePanel")->SetBool("Win", false);
        AnimatorController::Instance->SetBool(c.command);
        EXPECT_TRUE(AnimatorOf("WinLosePanel")->GetBool("Win")) << c.command;
        // 0.45 seconds is just short of the pulse's end, and the next 0.1 takes the clock to 0.55,
        // just past it.
        runtime->RunFor(0.45);
        EXPECT_TRUE(AnimatorOf("WinLosePanel")->GetBool("Win")) << c.command;
        runtime->RunFor(0.1);
        EXPECT_EQ(AnimatorOf("WinLosePanel")->GetBool("Win"), c.afterPulse) << c.command;
    }
}

TEST_F(FeedbackTest, BadPanelCommandsFailNamingTheCommand) {
    // In turn: no such panel, a panel without an animator, no value, and a value that is neither
    // true nor false.
    for (const char* command :
         {"Missing.Win.true", "Plain.Win.true", "WinLosePanel.Win", "WinLosePanel.Win.yes"}) {
        try {
            AnimatorController::Instance->SetBool(command);
            // Reached only when the command was accepted, so a missing exception fails the test.
            ADD_FAILURE() << command;
        } catch (const PanelCommandError& e) {
            EXPECT_NE(std::string(e.what()).find(command), std::string::npos) << e.what();
        }
    }
    EXPECT_FALSE(AnimatorOf("WinLosePanel")->GetBool("Win"));
    // SetInt takes a whole number and nothing after it; a refused command changes nothing.
    AnimatorController::Instance->SetInt("PrivacyPage.Mode.3");
    // Junk after the number, junk before it, no number, and a number too large for a 32-bit int.
    for (const char* command : {"PrivacyPage.Mode.7x", "PrivacyPage.Mode.x7", "PrivacyPage.Mode.",
                                "PrivacyPage.Mode.99999999999"}) {
        try {
            AnimatorController::Instance->SetInt(command);
            ADD_FAILURE() << command;
        } catch (const PanelCommandError& e) {
            EXPECT_NE(std::string(e.what()).find(command), std::string::npos) << e.what();
        }
        EXPECT_EQ(AnimatorOf("PrivacyPage")->GetInteger("Mode"), 3) << command;
    }
    // The panel and its parameter still exist, but a switched-off panel refuses commands just as a
    // missing one does.
    runtime->Find("WinLosePanel")->SetActive(false);
    EXPECT_THROW(AnimatorController::Instance->SetBool("WinLosePanel.Win.true"), PanelCommandError);
}

TEST_F(FeedbackTest, SetIntZeroesTheOthersAndDelayedCloseWorks) {
    // Mode starts at 3 and Other at 4. Setting Mode also clears the animator's other integer, so
    // at most one of them is non-zero afterwards.
    AnimatorController::Instance->SetInt("PrivacyPage.Mode.7");
    EXPECT_EQ(AnimatorOf("PrivacyPage")->GetInteger("Mode"), 7);
    EXPECT_EQ(AnimatorOf("PrivacyPage")->GetInteger("Other"), 0);
    AnimatorController::Instance->SetBool("WinLosePanel.Win.true");
    // The close is due after 4 seconds, so Win still holds at 3.9 and is gone at 4.1.
    AnimatorController::Instance->SetAnimationFalse(4, "WinLosePanel", "Win");
    runtime->RunFor(3.9);
    EXPECT_TRUE(AnimatorController::Instance->GetBoolValue("WinLosePanel.Win"));
    runtime->RunFor(0.2);
    EXPECT_FALSE(AnimatorController::Instance->GetBoolValue("WinLosePanel.Win"));
}

TEST_F(FeedbackTest, NotificationsWithAFreshCardEachHideOnTheirOwnTimer) {
    auto* boxes = MessageBoxesController::Instance;
    // PreloadNotif gives the next notification a card of its own. The first is sent at 0 and ends
    // at 2 seconds, the second is sent at 1 and ends at 3. The checks at 2.05 and 3.05 therefore
    // find one card and then none.
    boxes->PreloadNotif();
    boxes->SendNotif("اول", 2, NotifColor::Success);
    runtime->RunFor(1.0);
    boxes->PreloadNotif();
    NotifCard* second = boxes->SendNotif("دوم", 2, NotifColor::Danger);
    EXPECT_EQ(VisibleCards(), 2u);
    EXPECT_EQ(second->notifText->text, "دوم");
    EXPECT_EQ(second->iconImg->sprite, "Danger");
    EXPECT_EQ(second->iconImg->color, (Color{1, 0, 0, 1}));
    runtime->RunFor(1.05);
    EXPECT_EQ(VisibleCards(), 1u);
    runtime->RunFor(1.0);
    EXPECT_EQ(VisibleCards(), 0u);
}

TEST_F(FeedbackTest, NotificationsWithoutAFreshCardShareOneCard) {
    auto* boxes = MessageBoxesController::Instance;
    // Without PreloadNotif the second call reuses the visible card and replaces its text and
    // colour, but the first call's timer keeps running. The card goes at 2 seconds, although the
    // second call asked for 5 seconds from second 1, which would be second 6.
    boxes->SendNotif("اول", 2, NotifColor::Info);
    runtime->RunFor(1.0);
    NotifCard* card = boxes->SendNotif("دوم", 5, NotifColor::Account);
    EXPECT_EQ(VisibleCards(), 1u);
    EXPECT_EQ(card->notifText->text, "دوم");
    EXPECT_EQ(card->iconImg->color, (Color{0, 1, 1, 1}));
    runtime->RunFor(1.05);
    EXPECT_EQ(VisibleCards(), 0u) << "the first timer hides the shared card early";
}

TEST_F(FeedbackTest, BoxesRunTheirActionsAndCloseAsTheyShould) {
    auto* boxes = MessageBoxesController::Instance;
    int yes = 0, no = 0;
    boxes->SetMessageBox(
        "ادامه؟", [&] { ++yes; }, [&] { ++no; });
    // MessageInstance is a weak reference, so this borrows a box that the scene owns; null would
    // mean that no box was made.
    Object* box = boxes->MessageInstance.lock().get();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parent(), runtime->FindWithTag("Canvas"));
    EXPECT_EQ(box->FindDeep("Text")->GetComponent<Text>()->text, "ادامه؟");
    box->FindDeep("NoBtn")->GetComponent<Button>()->Click();
    EXPECT_EQ(no, 1);
    EXPECT_TRUE(box->ActiveInHierarchy()) << "a no action that does nothing leaves the box open";
    // Yes closes the box itself after running its action, whereas No leaves closing to the action
    // it was given.
    box->FindDeep("YesBtn")->GetComponent<Button>()->Click();
    EXPECT_EQ(yes, 1);
    EXPECT_FALSE(box->ActiveInHierarchy());

    // The new box takes over MessageInstance, so it must be fetched again. The mode's name picks
    // the icon, and 50 becomes the font size.
    boxes->SetMessageBoxCustom("آفرین", 50, MessageBoxesController::BoxMode::shock, [&] { ++yes; });
    Object* custom = boxes->MessageInstance.lock().get();
    EXPECT_EQ(custom->FindDeep("Icon")->GetComponent<Image>()->sprite, "shock");
    EXPECT_EQ(custom->FindDeep("Text")->GetComponent<Text>()->fontSize, 50);
    custom->FindDeep("YesBtn")->GetComponent<Button>()->Click();
    // yes carries on from the first box, so 2 means that this click ran the action once.
    EXPECT_EQ(yes, 2);
    EXPECT_FALSE(custom->ActiveInHierarchy());
}

TEST_F(FeedbackTest, MusicObeysTheSettingAndDoesNotRestart) {
    auto* sound = GameSoundController::instance;
    Prefs::SetString("music", "True");
    sound->PlaySpecificSound(GameSounds::online);
    // Ignored while online is still playing; the same request goes through after StopSound below.
    sound->PlaySpecificSound(GameSounds::offline);
    EXPECT_EQ(audio->PlayedClips(), std::vector<std::string>{"online"});
    EXPECT_TRUE(sound->soundHolder->loop);
    EXPECT_FLOAT_EQ(sound->soundHolder->volume, 0.15f);
    sound->StopSound();
    sound->PlaySpecificSound(GameSounds::offline);
    EXPECT_EQ(audio->PlayedClips().back(), "offline");
}

TEST_F(FeedbackTest, EffectsNeedTheirSetting) {
    auto* sound = GameSoundController::instance;
    sound->PlaySpecificSound(GameSounds::click);  // key missing
    Prefs::SetString("efx", "False");
    sound->PlaySpecificSound(GameSounds::click);
    Prefs::SetString("efx", "maybe");
    sound->PlaySpecificSound(GameSounds::click);
    // A missing key, False and text that is no boolean all keep effects silent.
    EXPECT_TRUE(audio->PlayedClips().empty());
    // The volume stands at 0.2 though nothing has played; the keyboard click below raises it to
    // 0.3.
    EXPECT_FLOAT_EQ(sound->efxHolder->volume, 0.2f);
    // Lower case works as well as the True that the switches store.
    Prefs::SetString("efx", "true");
    sound->PlaySpecificSound(GameSounds::KeyboardBtnClick);
    EXPECT_EQ(audio->PlayedClips(), std::vector<std::string>{"KeyboardBtnClick"});
    EXPECT_FLOAT_EQ(sound->efxHolder->volume, 0.3f);
}

TEST_F(FeedbackTest, SwitchesStoreTheirSettingAndDriveTheMusic) {
    auto* sound = GameSoundController::instance;
    Prefs::SetString("music", "True");
    sound->PlaySpecificSound(GameSounds::online);
    Object* host = runtime->CreateObject("Switch");
    auto* music = host->AddComponent<MusicController>();
    // The name doubles as the settings key, so it has to be set before the first frame, after
    // which isOn shows the stored value.
    music->name = "music";
    music->onBtn = host->AddChild("On").get();
    music->OffBtn = host->AddChild("Off").get();
    runtime->Frame(0.1f);
    EXPECT_TRUE(music->isOn);
    EXPECT_TRUE(music->onBtn->activeSelf());
    music->Toggle();
    EXPECT_EQ(Prefs::GetString("music"), "False");
    EXPECT_FALSE(sound->soundHolder->isPlaying()) << "turning music off stops the track at once";
    music->Toggle();
    EXPECT_EQ(audio->PlayedClips().back(), "mainMenu") << "turning it on plays the menu track";
    runtime->Frame(0.1f);
    EXPECT_FALSE(music->OffBtn->activeSelf());

    // No efx setting is stored yet, so this switch starts off and its first Toggle stores True. It
    // works without button objects.
    auto* efx = host->AddComponent<MusicController>();
    efx->name = "efx";
    runtime->Frame(0.1f);
    efx->Toggle();
    EXPECT_EQ(Prefs::GetString("efx"), "True");
    efx->Toggle();
    EXPECT_EQ(Prefs::GetString("efx"), "False");
    EXPECT_TRUE(sound->soundHolder->isPlaying()) << "the effects switch leaves the music alone";
}

TEST_F(FeedbackTest, ScreenMusicFollowsTheSceneAndTheSetting) {
    runtime->CreateObject("Sounds")->AddComponent<MenuSoundManager>();
    runtime->Frame(0.1f);
    EXPECT_TRUE(audio->PlayedClips().empty()) << "a missing music setting plays nothing";
    assets.Write("scenes/MainScene.json", R"({"objects":[{"name":"Canvas","tag":"Canvas"}]})");
    // The sound component is added while MainScene loads and the setting is stored before that, so
    // its start in the next frame finds music on. In this scene it picks online, not the menu
    // track the switch plays.
    Runtime::RegisterScene("MainScene", [](Scene&) {
        AddFeedbackServices();
        Runtime::Current().CreateObject("Sounds")->AddComponent<MenuSoundManager>();
    });
    Prefs::SetString("music", "True");
    runtime->LoadScene("MainScene");
    runtime->Frame(0.1f);
    EXPECT_EQ(audio->PlayedClips(), std::vector<std::string>{"online"});
}

TEST_F(FeedbackTest, ChatBubbleShowsTheRightSide) {
    Object* card = runtime->CreateObject("Bubble");
    auto* manager = card->AddComponent<MessageBoxManager>();
    Object* other = card->AddChild("Other").get();
    Object* mine = card->AddChild("Mine").get();
    // Index 0 is the other side and index 1 the player's own; both lists must keep this order.
    manager->MessageBoxes = {other, mine};
    manager->MessageBoxText = {other->AddComponent<Text>(), mine->AddComponent<Text>()};
    manager->SetMessage("سلام", true);
    EXPECT_TRUE(mine->activeSelf());
    EXPECT_FALSE(other->activeSelf());
    // Label 0 sits on the side that is hidden here, so the text is written to it whichever side is
    // shown.
    EXPECT_EQ(manager->MessageBoxText[0]->text, "سلام");
    manager->SetMessage("خداحافظ", false);
    EXPECT_FALSE(mine->activeSelf());
    EXPECT_TRUE(other->activeSelf());
}

}  // namespace
