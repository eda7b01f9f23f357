#pragma once
// One online duel on the duel screen. The server referees: it names whose turn it is, the start letter,
// the excluded letters, whether a word stands, the scores and the winner. This controller shows what the
// server says on the shared board and sends what the player does: readiness, words, emotes, leave,
// add-friend and rematch.
//
// Helpers that follow the duel across rematches tell duels apart by `Serial()` (the component's serial
// number), never by the controller's address.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/Models/UserFriendInfo.h"
#include "core/Rules/TurnSelection.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "online/Network/MatchType.h"

namespace Engine {
class Button;
class Image;
}  // namespace Engine

namespace Brenvo::Controllers {
class GameFlowController;
class LetterTyper;
}  // namespace Brenvo::Controllers

namespace Brenvo::Rules {
class WordList;
}

namespace Brenvo::Network {
class NetworkController;

class NetworkGameFlowController : public Engine::Component {
public:
    using TurnSelection = Enums::TurnSelection;

    static NetworkGameFlowController* Instance;

    static constexpr Engine::Color RejectColor{0.898f, 0.08235294f, 0.3372549f, 1};
    static constexpr Engine::Color NormalColor{212.f / 255.f, 217.f / 255.f, 247.f / 255.f, 1};
    static constexpr const char* LeaveQuestion = "مطمئن هستی که بری؟";
    static constexpr const char* AddFriendQuestion = "درخواست دوستی ارسال بشه؟";
    // An unanswered rematch request leaves the panel after the server's request lifetime (its
    // "requestLifetimeMs" default).
    static constexpr float RematchRequestSeconds = 60;
    // How long the opponent's away notice may outlast the seat's grace when no verdict comes.
    static constexpr double AwayNoticeAfterGraceSeconds = 10;
    // Why the winner won, when it was not by the last word.
    static constexpr const char* OpponentLeftNotice = "حریف بازی را ترک کرد";
    static constexpr const char* OpponentTimeUpNotice = "زمان حریف تمام شد";

    // The friends service: whether the opponent is a friend already, and a friend request whose answer
    // is an AddFriendRequestStatus number (Success 0, Failed 1, RequestExists 2, ...). Installed by the
    // friends feature; without them the add-friend buttons stay hidden.
    static inline std::function<Engine::Task<bool>(int64_t accountId)> CheckIsMyFriend;
    static inline std::function<Engine::Task<int>(int64_t accountId)> SendAddFriendRequest;

    Engine::Button* BackBtn = nullptr;
    std::array<Engine::Button*, 2> rematchBtn{};
    std::array<Engine::Button*, 2> homehBtn{};
    std::array<Engine::Button*, 2> AddFreindBtn{};
    std::vector<Controllers::LetterTyper*> letters;
    Engine::Button* sendBtn = nullptr;
    std::vector<Engine::Button*> acceptRematchBtn;
    std::vector<Engine::Button*> rejectRematchBtn;
    Engine::Button* sendButton = nullptr;
    Engine::Object* loadingPanel = nullptr;
    Engine::Image* timerFill = nullptr;  // the fill of the board's word timer
    Controllers::GameFlowController* gameFlowController = nullptr;

    std::vector<std::u16string> selectedWord;
    std::vector<std::u16string> usedWords;
    std::string _channelName;
    std::string _opponentIdtmp;
    bool isOnceSend = false;
    char16_t _firstChar = u'\0';

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // --- from the match network controller (packets)
    Engine::Task<void> StartGame(Models::UserFriendInfo opponent, std::string oppoentId);
    void SetTurn(std::vector<char16_t> excludedChars, const std::string& turnId, const std::string& condition,
                 int eachRoundTime, char16_t firstChar);
    void AddWord(TurnSelection turn, const std::u16string& word, bool addPoint, int point);
    void EndGame(bool amIWinner);
    // --- a dropped stream (NetworkController resumes the duel)
    static constexpr const char* ReconnectingText = "در حال اتصال دوباره...";
    // A word sent while the stream was down: it stays in the line for another press.
    static constexpr const char* WordKeptText =
        "اتصال برقرار نیست؛ کلمه‌ات نگه داشته شد";
    static constexpr const char* OpponentAwayText = "حریف در حال اتصال دوباره است";
    // On the loser's result panel when its seat's grace ran out while it was away.
    static constexpr const char* LostByAbsenceText = "اتصالت قطع شد و زمان برگشت تمام شد";
    // The away notice counting down: OpponentAwayText and the whole seconds left in brackets.
    static std::string OpponentAwayNotice(int secondsLeft);
    // The notice over the duel while the stream is being opened again; the board stays as it was.
    void ShowReconnecting(bool on);
    bool Reconnecting() const { return reconnecting_; }
    // The duel's words as the server has them (sender id, word, points), in order: those the board lacks
    // are added. `opponentId` is the id the opponent plays under now.
    struct PlayedWord {
        std::string senderId;
        std::u16string word;
        int point = 0;
    };
    void Resume(const std::vector<PlayedWord>& words, const std::string& ownId, std::string opponentId);
    // The opponent's seat is held for `secondsLeft` more seconds; the notice counts them down.
    void OpponentAway(int secondsLeft);
    void OpponentBack(std::string newId);
    void GotRematchRequest(std::string senderid, std::string matchId, Enums::MatchType type);

    // --- the player's actions
    Engine::Task<void> SendEmoji(std::string name);
    Engine::Task<void> SendWord();
    Engine::Task<void> RequestRematch();
    Engine::Task<std::u16string> findWord(std::u16string startChar);
    int GetUsedWordCount() const { return static_cast<int>(usedWords.size()); }

    // --- state for the screen's helpers and tests
    uint64_t Serial() const { return serial(); }
    bool Started() const { return started_; }
    bool Ended() const { return ended_; }
    bool MyTurn() const { return myTurn_; }
    uint64_t TurnSerial() const { return turnSerial_; }  // counts the turn packets of this duel
    std::optional<bool> Won() const { return won_; }

private:
    Engine::Task<void> SendEmojiStep(std::string name);
    Engine::Task<void> AcceptRematch(std::string senderid, std::string matchId, Enums::MatchType type);
    Engine::Task<void> ShowAddFriend(int64_t opponentAccountId);
    Engine::Task<void> SendFriendRequest();
    Engine::Task<void> Leave();
    void RestoreAfterRefusal();
    void HideRematchRequest();
    // The notice that tells the winner why the duel ended, or null for a win by the player's own word.
    const char* WinReason() const;

    void TakeDownSeatNotices();
    void RaiseAwayNotice();
    // Whole seconds left of the absent opponent's held seat, as the notice shows them (never below 0).
    int AwaySecondsShown() const;

    NetworkController* _networkController = nullptr;
    bool started_ = false;
    bool reconnecting_ = false;
    // The notices of a lost stream (ours, the opponent's) stay until the stream or the opponent is back
    // or the duel ends. The opponent's countdown runs on the real clock, as the server's grace does.
    std::weak_ptr<Engine::Object> reconnectingCard_;
    std::weak_ptr<Engine::Object> awayCard_;
    bool opponentAway_ = false;  // from the opponent's 1006 to its 1007 or the duel's end
    double awayRaisedAt_ = 0;
    bool resumed_ = false;  // the next turn packet is the one that follows a resume
    double awayUntil_ = 0;
    int awayShown_ = -1;
    bool ended_ = false;
    bool myTurn_ = false;
    uint64_t turnSerial_ = 0;
    bool sending_ = false;
    uint64_t rematchRequests_ = 0;  // counts the rematch requests shown and answered
    // The opponent's rematch request on the panel, unanswered; a rematch press answers it.
    struct RematchOffer {
        std::string senderId;
        std::string matchId;
        Enums::MatchType type{};
    };
    std::optional<RematchOffer> offer_;
    std::optional<bool> won_;
    // How the duel stood when it ended: whose word came last, and when the current turn began (in
    // seconds of the real clock, which the server's turn timer runs on) and how long it was.
    bool lastWordMine_ = false;
    double turnStartedAt_ = 0;
    int turnSeconds_ = 0;
    std::shared_ptr<Rules::WordList> selectedList_;  // selectedWord, indexed for the hint search
    size_t selectedListSize_ = 0;
};

}  // namespace Brenvo::Network
