#pragma once
// A headless duel screen on the virtual clock: the real "GameScene" scene file and set-up, a word list
// stored in the temporary data folder, the feedback services with sounds recorded, and helpers that
// act as the player would.

#include <any>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "core/Board/GameFlowController.h"
#include "core/Duel/AIFlowController.h"
#include "core/Keyboard/KeyboardController.h"
#include "engine/Audio.h"
#include "scenedata/Intent.h"

namespace DuelTest {

using Brenvo::Controllers::AIFlowController;
using Brenvo::Controllers::GameFlowController;
using Brenvo::Controllers::KeyboardController;
using Brenvo::Enums::offlineGameMode;
using Brenvo::Enums::TurnSelection;

// The word list most tests duel over: short chains of everyday words.
std::vector<std::u16string> SmallWordList();

// Built on the plain engine fixture, or on one that also hosts our web service.
template <typename Base>
class DuelFixtureOn : public Base {
protected:
    DuelFixtureOn();
    ~DuelFixtureOn() override;

    void InstallWords(const std::vector<std::u16string>& words);

    // An offline intent for a level; `values` override or add keys.
    static DataHolder::Intent LevelIntent(offlineGameMode mode, std::map<std::string, std::any> values = {});
    // Loads "GameScene" with the intent and runs until the first turn's timer runs (3.5 s of cover).
    void StartDuel(const DataHolder::Intent& intent);
    void LoadOnly(const DataHolder::Intent& intent);

    AIFlowController& Duel() const { return *AIFlowController::instance; }
    GameFlowController& Board() const { return *GameFlowController::Instance; }
    KeyboardController& Keyboard() const { return *KeyboardController::Instance; }

    // Puts the duel's list in a chosen order (the computer takes the first acceptable word).
    void SetOrder(const std::vector<std::u16string>& words);
    // Writes the word into the entry line and presses send (through the button, as a tap).
    bool Send(const std::u16string& word);
    void PressKey(const std::u16string& letter);
    void Press(const std::string& path);

    std::vector<std::u16string> Cards(TurnSelection side) const;
    std::vector<std::string> CardPoints(TurnSelection side) const;
    bool PanelFlag(const std::string& panel, const std::string& param) const;
    size_t Played(const std::string& clip) const;
    std::string EntryLine() const;

    std::shared_ptr<Engine::RecordingAudioBackend> audio = std::make_shared<Engine::RecordingAudioBackend>();
};

using DuelFixture = DuelFixtureOn<EngineTest::EngineFixture>;

}  // namespace DuelTest

#include "DuelFixtureImpl.h"
