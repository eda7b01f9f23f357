#include "DuelFixture.h"

#include "campaign/Levels/botInfo.h"
#include "core/Duel/DuelRandom.h"
#include "core/Duel/GameScene.h"
#include "core/Keyboard/WordCard.h"
#include "core/OfflineDatabase/OfflineDatabaseCreator.h"
#include "engine/Animator.h"
#include "engine/Paths.h"
#include "engine/Prefs.h"
#include "engine/Strings.h"
#include "engine/Template.h"
#include "engine/Ui.h"
#include "engine/UiDriver.h"
#include "online/DataHolder/SceneDataHolder.h"

namespace DuelTest {

using Brenvo::OfflineDatabase::OfflineDatabaseCreator;

std::vector<std::u16string> SmallWordList() {
    return {u"سیب",  u"باران", u"نان",  u"نمک",   u"کتاب", u"بادام", u"مرغ",  u"غذا",   u"انار",
            u"رود",  u"دریا",  u"آب",   u"بستنی", u"یار",  u"ماه",   u"هوا",  u"ابر",   u"روز",
            u"زمین", u"نور",   u"پدر",  u"بابا",  u"اسب",  u"برف",   u"فیل",  u"لب",    u"بز",
            u"زنبور", u"رنگ",  u"گل",   u"لاله",  u"درخت", u"توت",   u"تاب",  u"سرباز", u"پرنده"};
}

DuelFixture::DuelFixture() {
    Engine::Paths::SetAssetsPath(BRENVO_SOURCE_ASSETS_DIR);
    Engine::Template::ReloadShared();
    Engine::Audio::SetBackend(audio);
    Engine::Prefs::SetString("efx", "True");
    Engine::Prefs::SetString("music", "True");
    Engine::Prefs::SetString("meUsername", "player");
    Engine::Prefs::SetString("meAvatar", "Male");
    Brenvo::Duel::RegisterGameScene();
    Brenvo::Duel::DuelRandom::Seed(7);
    InstallWords(SmallWordList());
}

DuelFixture::~DuelFixture() {
    runtime.reset();
    Engine::Audio::SetBackend(nullptr);
    OfflineDatabaseCreator::ResetCacheForTests();
}

void DuelFixture::InstallWords(const std::vector<std::u16string>& words) {
    OfflineDatabaseCreator::UpdateDatabase("1", words);
    OfflineDatabaseCreator::ResetCacheForTests();
}

DataHolder::Intent DuelFixture::LevelIntent(offlineGameMode mode, std::map<std::string, std::any> values) {
    DataHolder::Intent intent;
    intent.AddData("mode", std::string("offline"));
    intent.AddData("offlineGameMode", mode);
    intent.AddData("maxPoint", 30);
    intent.AddData("ExcludedChars", std::vector<char16_t>{});
    intent.AddData("eachStageTimer", 15.0f);
    intent.AddData("rule", std::string("کلمه ای بگو"));
    intent.AddData("wordCount", -1.0f);
    intent.AddData("LevelName", std::string("ch1-lvl1"));
    intent.AddData("isHard", false);
    intent.AddData("botName", Brenvo::Models::botInfo{"رایان", true});
    intent.AddData("canSkip", true);
    for (auto& [key, value] : values) intent.AddData(key, value);
    return intent;
}

void DuelFixture::LoadOnly(const DataHolder::Intent& intent) {
    DataHolder::SceneDataHolder::SetIntent(intent);
    runtime->LoadScene("GameScene");
    runtime->Frame(0);
}

void DuelFixture::StartDuel(const DataHolder::Intent& intent) {
    LoadOnly(intent);
    ASSERT_NE(AIFlowController::instance, nullptr);
    ASSERT_TRUE(runtime->RunUntil([&] { return Duel().GameStarted(); }, 10)) << "the duel did not start";
}

void DuelFixture::SetOrder(const std::vector<std::u16string>& words) {
    Duel().selectedWords = Brenvo::Rules::WordList(words);
}

bool DuelFixture::Send(const std::u16string& word) {
    Keyboard().CurrentWord(word);
    runtime->Frame(0);  // the send button follows the entry on the next frame
    auto* send = Engine::UiDriver::FindActive("Canvas/MainPanel/EntryBar/SendBtn")->GetComponent<Engine::Button>();
    return send->Click();
}

void DuelFixture::PressKey(const std::u16string& letter) {
    Press("Canvas/MainPanel/Keyboard/Key_" + Engine::Utf16ToUtf8(letter));
}

void DuelFixture::Press(const std::string& path) { Engine::UiDriver::Press(path); }

std::vector<std::u16string> DuelFixture::Cards(TurnSelection side) const {
    std::vector<std::u16string> out;
    Engine::Object* holder = side == TurnSelection::Mine ? Board().MineTextHolder : Board().OtherTextHolder;
    for (const auto& card : holder->children())
        out.push_back(Engine::Utf8ToUtf16(card->GetComponent<Brenvo::Controllers::WordCard>()->Wordtext->text));
    return out;
}

std::vector<std::string> DuelFixture::CardPoints(TurnSelection side) const {
    std::vector<std::string> out;
    Engine::Object* holder = side == TurnSelection::Mine ? Board().MineTextHolder : Board().OtherTextHolder;
    for (const auto& card : holder->children())
        out.push_back(card->GetComponent<Brenvo::Controllers::WordCard>()->PointText->text);
    return out;
}

bool DuelFixture::PanelFlag(const std::string& panel, const std::string& param) const {
    Engine::Object* o = runtime->Find(panel);
    return o && o->GetComponent<Engine::Animator>()->GetBool(param);
}

size_t DuelFixture::Played(const std::string& clip) const {
    size_t n = 0;
    for (const auto& e : audio->Events())
        if (e.action == "play" && e.clip == clip) ++n;
    return n;
}

std::string DuelFixture::EntryLine() const { return Engine::UiDriver::TextOf("Canvas/MainPanel/EntryBar/TextHolder"); }

}  // namespace DuelTest
