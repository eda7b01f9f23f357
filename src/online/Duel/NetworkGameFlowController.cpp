/*
 * Runs one online duel on the client: referee messages come in as method calls and are drawn on
 * the shared board, and the player's presses go out as coroutines through the network controller.
 * Start hooks up the send key and reports readiness; StartGame then fills in the profiles and
 * buttons and opens the board. From there SetTurn opens each turn, SendWord submits the typed
 * line, AddWord records a played word, and EndGame closes the duel. Those steps share the start
 * letter, the used words and the turn's start time, which the refusal text, the hint search and
 * the winner's notice read later. A lost stream passes through ShowReconnecting and Resume, and a
 * rematch starts either from the player's press or from the opponent's stored offer.
 */
#include "online/Duel/NetworkGameFlowController.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <utility>

#include "api/ApiRequests/UserApiRequests.h"
#include "campaign/HeartSystem.h"
#include "core/Board/GameFlowController.h"
#include "core/Hints/HelpController.h"
#include "core/Hints/HintSearch.h"
#include "core/Keyboard/KeyboardController.h"
#include "core/Keyboard/LetterTyper.h"
#include "core/Rules/RefusalText.h"
#include "engine/Dispatcher.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Runtime.h"
#include "engine/Strings.h"
#include "engine/Ui.h"
#include "online/Network/NetworkController.h"
#include "online/OnlineFeedback.h"
#include "profile/AvatarManager.h"
#include "profile/ProfileController.h"
#include "rewards/Ads/AdsSystem.h"
#include "scenedata/SceneDataHolder.h"
#include "ui/Feedback.h"
#include "ui/MessageBoxesController.h"
#include "wordstore/OfflineDatabaseCreator.h"

namespace Brenvo::Network {

using Controllers::GameFlowController;
using Controllers::KeyboardController;
using Enums::NotifColor;
using Models::GameSounds;

NetworkGameFlowController* NetworkGameFlowController::Instance = nullptr;

namespace {

// Without an avatar manager the key itself is passed on as the avatar.
std::string AvatarOf(const std::string& key) {
    return Controllers::AvatarManager::Instance ? Controllers::AvatarManager::Instance->ReturnAvatar(key)
                                                : key;
}

KeyboardController* Keys() { return KeyboardController::Instance; }

// The steady clock does not jump when the device's time is changed, so differences between two
// readings are real elapsed seconds. A single reading has no calendar meaning.
double RealSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Clearing the listeners first keeps one action per button: a second rematch request would
// otherwise leave the first one's handler in place, and one press would answer both.
void ReplaceClick(Engine::Button* button, std::function<void()> action) {
    if (!button) return;
    button->onClick.RemoveAllListeners();
    button->onClick.AddListener(std::move(action));
}

void Show(Engine::Button* button, bool shown) {
    if (button && button->gameObject()) button->gameObject()->SetActive(shown);
}

}  // namespace

void NetworkGameFlowController::Awake() { Instance = this; }

void NetworkGameFlowController::Start() {
    Instance = this;
    // The weak token expires with this component. Callbacks that can run later test it before they
    // touch `this`, which they hold as a bare pointer.
    const std::weak_ptr<void> alive = lifeToken();
    // Loading is posted instead of run inline, so Start finishes first and the word list stays
    // empty until the task has run. A failed load is logged and also leaves it empty.
    Engine::Dispatcher::Main().Post([this, alive] {
        if (alive.expired()) return;
        try {
            selectedWord = OfflineDatabase::OfflineDatabaseCreator::LoadWords();
        } catch (const std::exception& e) {
            Engine::Log::Error(std::string("[NetworkGameFlowController] ") + e.what());
        }
    });
    // The hint helper reaches the duel through these three callbacks: the used word count, the
    // start letter and the word search. Once the duel is gone they answer 0, no letter and an
    // empty word. OnDestroy removes them.
    Controllers::HelpController::Online = {
        [alive] { return !alive.expired() && Instance ? Instance->GetUsedWordCount() : 0; },
        [alive] { return !alive.expired() && Instance ? Instance->_firstChar : u'\0'; },
        [](std::u16string start) -> Engine::Task<std::u16string> {
            if (!Instance) co_return std::u16string();
            co_return co_await Instance->findWord(std::move(start));
        },
    };

    _networkController = NetworkController::Instance;
    if (loadingPanel) loadingPanel->SetActive(true);
    usedWords.clear();
    if (loadingPanel) Feedback::Panel(loadingPanel->name() + ".Loadingoff.true");
    try {
        // A missing channel name becomes an empty string, and an exception leaves the member as it
        // was, so Start goes on in either case.
        _channelName = DataHolder::SceneDataHolder::GetAs<std::string>("channel_name").value_or("");
    } catch (const std::exception& e) {
        Engine::Log::Error(std::string("[NetworkGameFlowController] ") + e.what());
    }
    if (sendButton) {
        sendButton->onClick.AddListener([this, alive] {
            if (!alive.expired()) Engine::Spawn(*this, SendWord(), "NetworkGameFlowController.SendWord");
        });
    }
    // The network pointer and the channel are parameters of the lambda, not captures. A
    // coroutine's parameters are copied into its frame, while captures live in the temporary
    // lambda object, which is gone before a suspended coroutine resumes.
    if (_networkController)
        Engine::Spawn(
            [](NetworkController* network, std::string channel) -> Engine::Task<void> {
                co_await network->SendReady(std::move(channel));
            }(_networkController, _channelName),
            "NetworkGameFlowController.SendReady");
}

void NetworkGameFlowController::Update() {
    // While the stream is down nothing can be sent: the send key looks as it does on the opponent's turn.
    if (sendBtn && Keys()) sendBtn->interactable = !reconnecting_ && Keys()->CurrentWord().size() > 1;
    // What follows belongs to the opponent's away notice alone, so on an ordinary frame Update
    // ends here.
    if (!opponentAway_) return;
    // This goes negative once the grace has run out. The notice then stands at 0 for up to
    // AwayNoticeAfterGraceSeconds: with 10, it is still up at -9.5 and comes down just past -10.
    const double left = awayUntil_ - RealSeconds();
    // The server's verdict (1007 or 1002) takes the notice down; this is for one that never comes.
    if (left < -AwayNoticeAfterGraceSeconds) {
        opponentAway_ = false;
        Feedback::TakeDown(awayCard_);
        return;
    }
    // Nothing but the verdict ends the notice: a card taken down by anything else comes back.
    if (const auto card = awayCard_.lock(); !card || card->IsDestroyed() || !card->activeSelf()) {
        // At least a second must pass between raisings. Without that limit, a card that is removed
        // at once would be raised again on every frame.
        if (RealSeconds() - awayRaisedAt_ >= 1) RaiseAwayNotice();
        return;
    }
    const int shown = AwaySecondsShown();
    // The text is rewritten only when the whole second changes, not on every frame.
    if (shown == awayShown_) return;
    awayShown_ = shown;
    Feedback::ChangeHeldText(awayCard_, OpponentAwayNotice(shown));
}

void NetworkGameFlowController::OnDestroy() {
    // The send key goes with the scene; its listener holds only this duel's life token.
    if (Instance == this) {
        // Only the current instance clears the shared hooks. If a newer controller has already put
        // itself in Instance, clearing here would cut off that one's hints.
        Instance = nullptr;
        Controllers::HelpController::Online = {};
    }
}

// Prepares the screen in order: both profiles, the friend check, the buttons, then the board.
// Since it suspends on the way, `started_` is set at the very end, and Started() stays false while
// the profile or friend answers are pending.
Engine::Task<void> NetworkGameFlowController::StartGame(Models::UserFriendInfo opponent,
                                                        std::string oppoentId) {
    const std::weak_ptr<void> alive = lifeToken();
    _opponentIdtmp = std::move(oppoentId);
    auto* profile = Controllers::ProfileController::instance;
    if (profile)
        profile->FetchOtherProfile(opponent.Username, std::to_string(opponent.Level),
                                   AvatarOf(opponent.Avatar), opponent.Id);

    const auto me = co_await ApiRequests::UserApiRequests::GetUserInfo(false);
    // The profile controller is looked up again after the wait, since the pointer read before it
    // may no longer be valid. Without an answer the player's own profile is left alone.
    if (me && Controllers::ProfileController::instance)
        Controllers::ProfileController::instance->FetchMeProfile(me->UserName, std::to_string(me->UserLevel),
                                                                 AvatarOf(me->Avatar));

    co_await ShowAddFriend(opponent.Id);

    ReplaceClick(BackBtn, [this, alive] {
        Feedback::YesNoBox(
            LeaveQuestion,
            [this, alive] {
                // The box is closed before the life check, so it goes away even when the duel it
                // asked about no longer exists.
                Feedback::CloseBox();
                if (!alive.expired()) Engine::Spawn(*this, Leave(), "NetworkGameFlowController.Leave");
            },
            [] { Feedback::CloseBox(); });
    });
    for (Engine::Button* button : rematchBtn) {
        Show(button, true);
        ReplaceClick(button, [this, alive] {
            if (!alive.expired()) Engine::Spawn(*this, RequestRematch(), "NetworkGameFlowController.Rematch");
        });
    }
    // Home: leave the match and open the menu around an interstitial advertisement.
    for (Engine::Button* button : homehBtn)
        ReplaceClick(button, [] {
            // With an ads system the handler ends inside this branch. The leave request and the
            // scene load below are the path without one.
            if (Controllers::AdsSystem::instance) {
                Controllers::AdsSystem::instance->ShowBanner();
                return;
            }
            // Leaving is started but not awaited, so the menu begins to load without waiting for
            // the server's reply.
            Engine::Spawn(
                []() -> Engine::Task<void> {
                    if (NetworkController::Instance) co_await NetworkController::Instance->LeaveGame();
                }(),
                "NetworkGameFlowController.Home");
            Engine::Runtime::Current().LoadSceneAsync("MainScene");
        });

    if (gameFlowController) gameFlowController->runWordTimer([] {}, 15);
    if (loadingPanel) Feedback::Panel(loadingPanel->name() + ".Loadingoff.false");
    Feedback::Panel("MainPanel.GameStart.true");
    // The heart is taken after the awaited steps, so an exception from the user info request
    // leaves it unspent.
    if (Controllers::HeartSystem::Instance) Controllers::HeartSystem::Instance->SubtractHeart();
    if (loadingPanel) loadingPanel->SetActive(false);
    if (gameFlowController) gameFlowController->enabled = true;
    started_ = true;
    Engine::Log::Info("Start Game");
}

// Decides whether the add-friend buttons show, and gives them their action only when the opponent
// is not yet a friend.
Engine::Task<void> NetworkGameFlowController::ShowAddFriend(int64_t opponentAccountId) {
    const std::weak_ptr<void> alive = lifeToken();
    bool friends = true;  // without a friends service there is nothing to offer
    if (CheckIsMyFriend) {
        try {
            friends = co_await CheckIsMyFriend(opponentAccountId);
        } catch (const std::exception& e) {
            // `friends` is still true after a failed check, so the buttons are hidden when the
            // answer is unknown.
            Engine::Log::Warning(std::string("[CheckIsMyFriend] ") + e.what());
        }
    }
    for (Engine::Button* button : AddFreindBtn) {
        Show(button, !friends);
        if (friends) continue;
        ReplaceClick(button, [this, alive] {
            Feedback::YesNoBox(
                AddFriendQuestion,
                [this, alive] {
                    Feedback::CloseBox();
                    if (!alive.expired())
                        Engine::Spawn(SendFriendRequest(), "NetworkGameFlowController.AddFriend");
                },
                [] { Feedback::CloseBox(); });
        });
    }
}

// Sends the request to the id held by the profile controller, or to 0 when there is none, and
// turns the status number into a notice. Numbers other than 0, 1 and 2 show nothing.
Engine::Task<void> NetworkGameFlowController::SendFriendRequest() {
    if (!SendAddFriendRequest) co_return;
    if (auto* boxes = Controllers::MessageBoxesController::Instance) boxes->PreloadNotif();
    const int64_t target =
        Controllers::ProfileController::instance ? Controllers::ProfileController::instance->Id : 0;
    const int status = co_await SendAddFriendRequest(target);
    switch (status) {
        case 0:
            Feedback::Notify("درخواست دوستی با موفقیت ارسال شد", 3, NotifColor::Success);
            break;
        case 1:
            Feedback::Notify("لطفا مجددا تلاش کنید", 3, NotifColor::Error);
            break;
        case 2:
            Feedback::Notify("قبلا درخواست دوستی ارسال کرده اید", 3, NotifColor::Error);
            break;
        default:
            break;
    }
}

// `left` becomes true only when LeaveGame returns without throwing. A missing network controller
// and an exception therefore both take the direct way to the menu.
Engine::Task<void> NetworkGameFlowController::Leave() {
    bool left = false;
    try {
        if (_networkController) {
            co_await _networkController->LeaveGame();
            left = true;
        }
    } catch (const std::exception& e) {
        Engine::Log::Warning(std::string("[LeaveGame] ") + e.what());
    }
    // The server ends the match (packet 1002); when it could not be told, the menu opens at once.
    if (!left) Engine::Runtime::Current().LoadSceneAsync("MainScene");
}

// Opens a turn for either player. State left from the previous turn is reset before the owner is
// worked out, because both outcomes need the reset; the letter keys and the line are then set for
// that owner.
void NetworkGameFlowController::SetTurn(std::vector<char16_t> excludedChars, const std::string& turnId,
                                        const std::string& condition, int eachRoundTime, char16_t firstChar) {
    if (gameFlowController) gameFlowController->excludedChars = excludedChars;
    ++turnSerial_;
    // Allows one accepted word for the new turn; SendWord sets it again when the referee accepts.
    isOnceSend = false;
    // The turn the duel resumed in may be the one the player was typing in when the stream went down:
    // a word already begun for it stays in the line.
    const std::u16string typed = Keys() ? Keys()->CurrentWord() : std::u16string();
    // The exchange clears `resumed_` whatever the other tests say, so it affects one turn packet
    // only. A single letter does not count as a begun word, as it may be just the prefilled start
    // letter. For example, "abc" is kept when the start letter is 'a' or there is none, and
    // dropped when it is 'b'.
    const bool keepTyped = std::exchange(resumed_, false) && typed.size() > 1 &&
                           (firstChar == u'\0' || typed.front() == firstChar);
    if (Keys()) Keys()->CurrentWord(u"");
    _firstChar = firstChar;
    lastWordMine_ = false;
    turnStartedAt_ = RealSeconds();
    turnSeconds_ = eachRoundTime;
    if (gameFlowController) gameFlowController->StartTimer(static_cast<float>(eachRoundTime));
    const auto own = _networkController ? _networkController->Id() : std::nullopt;
    // Without an id of our own yet, the turn counts as the opponent's.
    myTurn_ = own && turnId == *own;
    if (gameFlowController) {
        gameFlowController->ChangeTurn(myTurn_ ? TurnSelection::Mine : TurnSelection::Other);
        gameFlowController->SetKeyboardRule(condition);
    }
    if (!myTurn_) {
        for (auto* key : letters)
            if (key && key->btn) key->btn->interactable = false;
        return;
    }
    // The whole keyboard is switched on first and the excluded letters are switched off at the
    // end; in the reverse order this call could enable them again.
    if (gameFlowController) gameFlowController->SetKeyboardBtnInteractable(true);
    // No null check is needed here: `keepTyped` requires more than one typed letter, which can
    // only have come from an existing keyboard.
    if (keepTyped)
        Keys()->CurrentWord(typed);
    else if (firstChar != u'\0' && Keys())
        Keys()->CurrentWord(std::u16string(1, firstChar));
    for (auto* key : letters)
        if (key && key->btn &&
            std::find(excludedChars.begin(), excludedChars.end(), key->LetterSign) != excludedChars.end())
            key->btn->interactable = false;
}

// Submits the typed line and handles three outcomes. An accepted word locks sending until the next
// turn packet, a refused one clears the line and lets the player try again, and an unjudged one
// stays in the line.
Engine::Task<void> NetworkGameFlowController::SendWord() {
    // One answer at a time: a second press while the first word is being checked sends nothing.
    if (isOnceSend || sending_ || !_networkController || !Keys()) co_return;
    if (reconnecting_) {
        Feedback::Notify(WordKeptText, 3, NotifColor::Error);
        co_return;
    }
    sending_ = true;
    // Copied before the wait, so the refusal text below names the word that was sent even if the
    // line has changed since.
    const std::u16string word = Keys()->CurrentWord();
    NetworkController::WordAnswer answer;
    try {
        answer = co_await _networkController->CheckWord(_channelName, Engine::Utf16ToUtf8(word));
    } catch (const std::exception& e) {
        Engine::Log::Warning(std::string("[CheckWordIsCorrect] ") + e.what());
    }
    // Reached after an answer and after a caught exception alike. If it stayed set, every later
    // press would be ignored.
    sending_ = false;
    if (!answer.judged) {
        // The word never reached the referee (the stream went down): it stays in the line.
        Feedback::Notify(WordKeptText, 3, NotifColor::Error);
        co_return;
    }
    // The line is emptied for accepted and refused words, but only after the unjudged case has
    // returned, since that one must keep its text.
    if (Keys()) Keys()->CurrentWord(u"");
    if (answer.accepted) {
        Feedback::PlaySound(GameSounds::SendWord);
        isOnceSend = true;
        co_return;
    }
    if (timerFill) timerFill->color = RejectColor;
    Engine::Platform::Vibrate();
    // The referee's reason, in the words the offline duel uses.
    if (const auto refusal = Rules::RefusalOfReferee(answer.refusal); refusal && gameFlowController) {
        // The refusal text is given the turn's start letter and excluded letters, so these rules
        // are filled from the current turn.
        Rules::WordRules turn;
        turn._firstChar = _firstChar;
        turn._excludedChars = gameFlowController->excludedChars;
        gameFlowController->ShowRefusal(Rules::RefusalText(*refusal, turn, word));
    }
    // The reject colour stays for half a second before the normal look returns.
    Invoke(0.5f, [this] { RestoreAfterRefusal(); });
}

// Puts the start letter back, because SendWord emptied the line and the next try must begin with
// it. With no start letter the line is left alone.
void NetworkGameFlowController::RestoreAfterRefusal() {
    if (timerFill) timerFill->color = NormalColor;
    if (_firstChar != u'\0' && Keys()) Keys()->CurrentWord(std::u16string(1, _firstChar));
}

void NetworkGameFlowController::AddWord(TurnSelection turn, const std::u16string& word, bool addPoint,
                                        int point) {
    if (gameFlowController) {
        gameFlowController->AddWord(turn, word, addPoint, true, point);
        // The next turn packet brings both scores; the word that ends the match has none after it, so
        // its points count here.
        if (addPoint) gameFlowController->AddPoint(turn, point, Enums::AddPointMode::Sum);
    }
    // Recorded whether or not the word earned points. The hint search skips these words, and
    // Resume uses their count as its position in the server's list, so each played word must be
    // added exactly once and in order.
    usedWords.push_back(word);
    lastWordMine_ = turn == TurnSelection::Mine;
}

// The sound and the icon follow the network call, so an exception from it skips them. Without a
// network controller the emote is still shown locally.
Engine::Task<void> NetworkGameFlowController::SendEmoji(std::string name) {
    if (_networkController) co_await _networkController->SendEmoji(name);
    Feedback::PlaySound(GameSounds::emojiSound);
    if (Controllers::ProfileController::instance)
        Controllers::ProfileController::instance->FetchEmoteIcon(true, name);
    if (auto* runtime = Engine::Runtime::TryCurrent())
        if (Engine::Object* panel = runtime->Find("EmojiPanel")) panel->SetActive(false);
}

void NetworkGameFlowController::ShowReconnecting(bool on) {
    // A repeated call with the same state changes nothing, so the "connected again" notice cannot
    // appear without a loss before it.
    if (reconnecting_ == on) return;
    reconnecting_ = on;
    Feedback::TakeDown(reconnectingCard_);
    if (on) {
        // The other branch does not switch the keyboard back on. That is left to the next turn
        // packet, which knows whose turn it is.
        if (Keys()) Keys()->DisableKeyboard();
        reconnectingCard_ = Feedback::NotifyHeld(ReconnectingText, NotifColor::Info);
    } else {
        Feedback::Notify("دوباره وصل شدید", 2, NotifColor::Success);
    }
}

// Takes the board's words to be the beginning of the server's list and adds only the rest. With 5
// words on the board and 7 from the server, indexes 5 and 6 are added; with equal counts nothing
// is.
void NetworkGameFlowController::Resume(const std::vector<PlayedWord>& words, const std::string& ownId,
                                       std::string opponentId) {
    // The words played while the stream was down; the turn packet after this sets the scores and the turn.
    for (size_t i = usedWords.size(); i < words.size(); ++i)
        AddWord(words[i].senderId == ownId ? TurnSelection::Mine : TurnSelection::Other, words[i].word, true,
                words[i].point);
    if (!opponentId.empty()) _opponentIdtmp = std::move(opponentId);
    // Tells the next SetTurn that the line may hold a word begun before the stream went down.
    resumed_ = true;
    ShowReconnecting(false);
}

// With 12 seconds left the notice text ends in " (12)".
std::string NetworkGameFlowController::OpponentAwayNotice(int secondsLeft) {
    return std::string(OpponentAwayText) + " (" + std::to_string(secondsLeft) + ")";
}

void NetworkGameFlowController::OpponentAway(int secondsLeft) {
    if (ended_) return;
    opponentAway_ = true;
    // Stored as a moment on the clock, not as a counter, so the countdown does not depend on the
    // frame rate. A repeated message simply moves the deadline.
    awayUntil_ = RealSeconds() + secondsLeft;
    RaiseAwayNotice();
}

// Replaces any card still up, so there are never two. It also records the time and the number
// shown, which Update compares before raising the card again or changing its text.
void NetworkGameFlowController::RaiseAwayNotice() {
    Feedback::TakeDown(awayCard_);
    awayRaisedAt_ = RealSeconds();
    awayShown_ = AwaySecondsShown();
    awayCard_ = Feedback::NotifyHeld(OpponentAwayNotice(awayShown_), NotifColor::Info);
}

int NetworkGameFlowController::AwaySecondsShown() const {
    // Rounds up, so 4.2 seconds shows as 5 and 0 appears only when the time is over. Past the
    // deadline, -3.5 rounds to -3 and is raised to 0.
    return std::max(0, static_cast<int>(std::ceil(awayUntil_ - RealSeconds())));
}

void NetworkGameFlowController::OpponentBack(std::string newId) {
    // The opponent may return under another id. A later rematch request goes to this one, so it
    // must be kept current; an empty id keeps the old one.
    if (!newId.empty()) _opponentIdtmp = std::move(newId);
    opponentAway_ = false;
    Feedback::TakeDown(awayCard_);
    Feedback::Notify("حریف برگشت", 2, NotifColor::Success);
}

void NetworkGameFlowController::TakeDownSeatNotices() {
    opponentAway_ = false;
    Feedback::TakeDown(reconnectingCard_);
    Feedback::TakeDown(awayCard_);
}

// Freezes the duel at once and shows the result half a second later. What the result depends on is
// worked out before the delay and handed to the callback by value.
void NetworkGameFlowController::EndGame(bool amIWinner) {
    // A loss while the stream was still being opened again: the seat's grace ran out.
    const bool lostByAbsence = !amIWinner && reconnecting_;
    // From here on OpponentAway is ignored, so a late message cannot raise the notice over the
    // result.
    ended_ = true;
    reconnecting_ = false;
    won_ = amIWinner;
    // The away notice stays over the board, its count stopped, until the result card takes its place:
    // the moment between the verdict and the card must not look as if the opponent were back.
    opponentAway_ = false;
    Feedback::TakeDown(reconnectingCard_);
    if (Keys()) Keys()->DisableKeyboard();
    if (gameFlowController) gameFlowController->StopTimer();
    // Worked out now because WinReason measures the time since the turn began; asked inside the
    // callback, it would count an extra half second.
    const char* reason = amIWinner ? WinReason() : nullptr;
    Invoke(0.5f, [this, amIWinner, reason, lostByAbsence] {
        TakeDownSeatNotices();
        Feedback::PlaySound(amIWinner ? GameSounds::win : GameSounds::lose);
        if (gameFlowController) {
            gameFlowController->SetWinner(amIWinner);
            if (lostByAbsence) gameFlowController->SetResultReason(LostByAbsenceText);
        }
        if (reason) Feedback::Notify(reason, 4, NotifColor::Info);
    });
}

// Relies on SetTurn clearing `lastWordMine_`: it is true only when the player's word came after
// the latest turn packet.
const char* NetworkGameFlowController::WinReason() const {
    // The server names only the winner. A word of the player's just before it reached the target; a
    // death match's turn of the opponent's that ran its length ran out (a second's grace for the
    // packets' way); anything else means the opponent left, or never came.
    if (lastWordMine_) return nullptr;
    const bool deathMatch =
        _networkController && _networkController->CurrentMatchType == Enums::MatchType::BattleRoyal;
    // With a 20 second turn, 19 seconds or more since the turn packet counts as time up, and 18 as
    // the opponent leaving. Outside a death match the time is not looked at.
    if (started_ && !myTurn_ && deathMatch && RealSeconds() - turnStartedAt_ >= turnSeconds_ - 1.0)
        return OpponentTimeUpNotice;
    return OpponentLeftNotice;
}

// The heart check comes first, so it applies both to accepting the opponent's offer and to sending
// a request of our own.
Engine::Task<void> NetworkGameFlowController::RequestRematch() {
    const bool hasHeart = co_await Controllers::HeartSystem::HaveHurt();
    if (!hasHeart) {
        Feedback::Notify("قلب کافی برای بازی ندارید", 3, NotifColor::Error);
        co_return;
    }
    // The opponent asked first: both want the rematch, so the press accepts theirs.
    if (offer_) {
        // The offer is moved into a local and cleared before the wait. A second press then cannot
        // accept it again, and the strings do not depend on `offer_`, which AcceptRematch resets.
        RematchOffer offer = *std::exchange(offer_, std::nullopt);
        co_await AcceptRematch(std::move(offer.senderId), std::move(offer.matchId), offer.type);
        co_return;
    }
    // After a loss by absence the stream may still be down: it is opened again first.
    if (!_networkController || !co_await _networkController->EnsureConnected()) co_return;
    const auto match = co_await _networkController->RequestToJoinCustomMatch(
        _opponentIdtmp, _networkController->CurrentMatchType);
    // No match came back, which the player is told as the opponent not being online.
    if (!match) {
        Feedback::Notify("بازیکن مقابل آنلاین نمی‌باشد", 3, NotifColor::Error);
        co_return;
    }
    Feedback::Notify("لطفا صبر کنید ...", 5, NotifColor::Info);
    Feedback::Panel("WinLosePanel.SendRematch.true");
    Feedback::Panel("WinLosePanel.0SendRematch.true");
    // The waiting panels close after three seconds whether or not the opponent has answered.
    Invoke(3.0f, [] {
        Feedback::Panel("WinLosePanel.SendRematch.false");
        Feedback::Panel("WinLosePanel.0SendRematch.false");
    });
}

// Shows the request and stores it in `offer_`, so it can be answered from its own buttons or by
// the rematch button. A newer request replaces the stored offer and the button actions.
void NetworkGameFlowController::GotRematchRequest(std::string senderid, std::string matchId,
                                                  Enums::MatchType type) {
    offer_ = RematchOffer{senderid, matchId, type};
    if (auto* boxes = Controllers::MessageBoxesController::Instance) boxes->PreloadNotif();
    Feedback::Panel("WinLosePanel.RematchNotif.true");
    Feedback::Panel("WinLosePanel.0RematchNotif.true");
    const std::weak_ptr<void> alive = lifeToken();
    // The request is shown on both result panels, so both panels' buttons answer it.
    for (Engine::Button* button : acceptRematchBtn)
        ReplaceClick(button, [this, alive, senderid, matchId, type] {
            if (!alive.expired())
                Engine::Spawn(AcceptRematch(senderid, matchId, type),
                              "NetworkGameFlowController.AcceptRematch");
        });
    for (Engine::Button* button : rejectRematchBtn)
        ReplaceClick(button, [this, senderid] {
            // Moving the counter on makes the pending timeout of this request do nothing when it
            // fires.
            ++rematchRequests_;
            NetworkController::RejectWithoutWaiting(senderid);
            HideRematchRequest();
        });
    // The server forgets an unanswered request after its lifetime; the panel does not keep it longer.
    const uint64_t request = ++rematchRequests_;
    // Each timeout hides only its own request. If request 1 is followed 40 seconds later by
    // request 2, the first timer fires at 60, finds the counter at 2 and does nothing; the second
    // hides the panel at 100.
    Invoke(RematchRequestSeconds, [this, request] {
        if (request == rematchRequests_) HideRematchRequest();
    });
}

void NetworkGameFlowController::HideRematchRequest() {
    // With the offer gone, the next rematch press sends a new request instead of accepting this
    // one.
    offer_.reset();
    Feedback::Panel("WinLosePanel.RematchNotif.false");
    Feedback::Panel("WinLosePanel.0RematchNotif.false");
}

// Works in two steps, accepting the request and then joining the match, and loads the new duel
// only when both succeed. The arguments are taken by value because they must outlive the button
// handler and the stored offer across the waits.
Engine::Task<void> NetworkGameFlowController::AcceptRematch(std::string senderid, std::string matchId,
                                                            Enums::MatchType type) {
    try {
        ++rematchRequests_;
        HideRematchRequest();
        if (auto* boxes = Controllers::MessageBoxesController::Instance)
            boxes->SendNotif("لطفا صبر کنید ...", 5, NotifColor::Info);
        NetworkController* network = NetworkController::Instance;
        if (!network) co_return;
        const bool accepted = co_await network->AcceptJoinToCustomMatch(senderid, matchId, type);
        if (!accepted) {
            Feedback::Notify("مشکلی رخ داده است", 3, NotifColor::Error);
            co_return;
        }
        // Looked up again because the network controller may have been replaced or removed during
        // the wait.
        network = NetworkController::Instance;
        if (!network) co_return;
        const bool joined = co_await network->CreateOrJoinCustomMatch(matchId, type);
        Engine::Log::Info(joined ? "True" : "False");
        if (joined)
            Online::LoadOnlineDuel(matchId);
        else
            Feedback::Notify("مشکلی رخ داده است", 3, NotifColor::Error);
    } catch (const std::exception& e) {
        Engine::Log::Error(std::string("[AcceptRematch] ") + e.what());
    }
}

// Searches the loaded words for a hint, leaving out the used ones and passing on the board's
// excluded letters. Without a board the exclusion stays unset, which is distinct from an empty
// list.
Engine::Task<std::u16string> NetworkGameFlowController::findWord(std::u16string startChar) {
    Rules::WordSet used(usedWords.begin(), usedWords.end());
    std::optional<std::vector<char16_t>> excluded;
    if (gameFlowController) excluded = gameFlowController->excludedChars;
    // The index is kept between searches and rebuilt when the word count differs. A search made
    // before the words were loaded indexes an empty list, and the next one after loading sees the
    // new count and builds it again.
    if (!selectedList_ || selectedListSize_ != selectedWord.size()) {
        selectedList_ = std::make_shared<Rules::WordList>(selectedWord);
        selectedListSize_ = selectedWord.size();
    }
    Hints::HintQuery query{*selectedList_, std::move(used), std::move(excluded), -1, std::move(startChar)};
    co_return co_await Hints::FindHintWordAsync(std::move(query));
}

}  // namespace Brenvo::Network
