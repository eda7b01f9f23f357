/*
 * Builds a running duel for a test and drives it through the same objects a player touches. The
 * constructor prepares global services and stores a word list; StartDuel or LoadOnly then hands an
 * intent to the scene and loads it, and the other helpers work on the duel, board and keyboard
 * singletons that the loaded scene provides. Helpers that act on or read the screen therefore need
 * a loaded scene first. The clock moves just when a test runs frames, so checks made between two
 * runs see a frozen duel.
 */
#pragma once
// The template members of DuelFixtureOn.

#include "core/Duel/DuelRandom.h"
#include "core/Duel/DuelScreen.h"
#include "core/Keyboard/WordCard.h"
#include "core/Rules/botInfo.h"
#include "engine/Animator.h"
#include "engine/Paths.h"
#include "engine/Prefs.h"
#include "engine/Strings.h"
#include "engine/Template.h"
#include "engine/Ui.h"
#include "engine/UiDriver.h"
#include "scenedata/SceneDataHolder.h"
#include "wordstore/OfflineDatabaseCreator.h"

namespace DuelTest {

template <typename Base>
DuelFixtureOn<Base>::DuelFixtureOn() {
    // These settings are global, so they are made anew for each test, before a scene can be
    // loaded.
    Engine::Paths::SetAssetsPath(BRENVO_SOURCE_ASSETS_DIR);
    Engine::Template::ReloadShared();
    Engine::Audio::SetBackend(audio);
    Engine::Prefs::SetString("efx", "True");
    Engine::Prefs::SetString("music", "True");
    Engine::Prefs::SetString("meUsername", "player");
    Engine::Prefs::SetString("meAvatar", "Male");
    Brenvo::Duel::RegisterBareGameScene();
    // A fixed seed makes the random draws repeat from run to run.
    Brenvo::Duel::DuelRandom::Seed(7);
    InstallWords(SmallWordList());
}

template <typename Base>
DuelFixtureOn<Base>::~DuelFixtureOn() {
    // Detaches the recorder from the global audio before the member that holds it is destroyed.
    Engine::Audio::SetBackend(nullptr);
    Brenvo::OfflineDatabase::OfflineDatabaseCreator::ResetCacheForTests();
}

template <typename Base>
void DuelFixtureOn<Base>::InstallWords(const std::vector<std::u16string>& words) {
    Brenvo::OfflineDatabase::OfflineDatabaseCreator::UpdateDatabase("1", words);
    // The cached list must go after the write, or a later duel could still read the old words.
    Brenvo::OfflineDatabase::OfflineDatabaseCreator::ResetCacheForTests();
}

template <typename Base>
DataHolder::Intent DuelFixtureOn<Base>::LevelIntent(offlineGameMode mode,
                                                    std::map<std::string, std::any> values) {
    DataHolder::Intent intent;
    intent.AddData("mode", std::string("offline"));
    intent.AddData("offlineGameMode", mode);
    intent.AddData("maxPoint", 30);
    intent.AddData("ExcludedChars", std::vector<char16_t>{});
    intent.AddData("eachStageTimer", 15.0f);
    intent.AddData("rule", std::string("کلمه ای بگو"));
    intent.AddData("wordCount", -1.0f);
    // Strings are wrapped in std::string because a std::any made from a bare literal would hold a
    // const char* instead.
    intent.AddData("LevelName", std::string("ch1-lvl1"));
    intent.AddData("isHard", false);
    intent.AddData("botName", Brenvo::Models::botInfo{"رایان", true});
    intent.AddData("canSkip", true);
    // Runs last so that a caller's value wins over the default. An override needs the default's
    // exact type, such as 9.0f and not 9 for eachStageTimer.
    for (auto& [key, value] : values) intent.AddData(key, value);
    return intent;
}

template <typename Base>
void DuelFixtureOn<Base>::LoadOnly(const DataHolder::Intent& intent) {
    // The intent must be in place before the load, since the scene's set-up reads it.
    DataHolder::SceneDataHolder::SetIntent(intent);
    this->runtime->LoadScene("GameScene");
    this->runtime->Frame(0);
}

template <typename Base>
void DuelFixtureOn<Base>::StartDuel(const DataHolder::Intent& intent) {
    LoadOnly(intent);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_NE(AIFlowController::instance, nullptr);
    ASSERT_TRUE(this->runtime->RunUntil([&] { return Duel().GameStarted(); }, 10))
        << "the duel did not start";
}

template <typename Base>
void DuelFixtureOn<Base>::SetOrder(const std::vector<std::u16string>& words) {
    // Call this after the duel has started, because it replaces the list that the set-up made.
    // Include the player's own words too.
    Duel().selectedWords = Brenvo::Rules::WordList(words);
}

template <typename Base>
bool DuelFixtureOn<Base>::Send(const std::u16string& word) {
    Keyboard().CurrentWord(word);
    this->runtime->Frame(0);  // the send button follows the entry on the next frame
    auto* send =
        Engine::UiDriver::FindActive("Canvas/MainPanel/EntryBar/SendBtn")->GetComponent<Engine::Button>();
    // Tests that expect a refusal look at the duel's state instead of this result.
    return send->Click();
}

template <typename Base>
void DuelFixtureOn<Base>::PressKey(const std::u16string& letter) {
    // Key objects are named with the UTF-8 form of their letter.
    Press("Canvas/MainPanel/Keyboard/Key_" + Engine::Utf16ToUtf8(letter));
}

template <typename Base>
void DuelFixtureOn<Base>::Press(const std::string& path) {
    Engine::UiDriver::Press(path);
}

template <typename Base>
std::vector<std::u16string> DuelFixtureOn<Base>::Cards(TurnSelection side) const {
    std::vector<std::u16string> out;
    Engine::Object* holder = side == TurnSelection::Mine ? Board().MineTextHolder : Board().OtherTextHolder;
    // Children come in the order they were added, so the newest card is the last element; an
    // expired turn's card gives an empty string.
    for (const auto& card : holder->children())
        out.push_back(
            Engine::Utf8ToUtf16(card->GetComponent<Brenvo::Controllers::WordCard>()->Wordtext->text));
    return out;
}

template <typename Base>
std::vector<std::string> DuelFixtureOn<Base>::CardPoints(TurnSelection side) const {
    std::vector<std::string> out;
    Engine::Object* holder = side == TurnSelection::Mine ? Board().MineTextHolder : Board().OtherTextHolder;
    // Gives the label as shown, sign included, such as "+4".
    for (const auto& card : holder->children())
        out.push_back(card->GetComponent<Brenvo::Controllers::WordCard>()->PointText->text);
    return out;
}

template <typename Base>
bool DuelFixtureOn<Base>::PanelFlag(const std::string& panel, const std::string& param) const {
    Engine::Object* o = this->runtime->Find(panel);
    // A panel that is not found reads as a flag that is off.
    return o && o->GetComponent<Engine::Animator>()->GetBool(param);
}

template <typename Base>
size_t DuelFixtureOn<Base>::Played(const std::string& clip) const {
    size_t n = 0;
    // Counts since the last Clear of the recorder.
    for (const auto& e : audio->Events())
        if (e.action == "play" && e.clip == clip) ++n;
    return n;
}

template <typename Base>
std::string DuelFixtureOn<Base>::EntryLine() const {
    return Engine::UiDriver::TextOf("Canvas/MainPanel/EntryBar/TextHolder");
}

}  // namespace DuelTest
