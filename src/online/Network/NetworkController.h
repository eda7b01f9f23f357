#pragma once
// The game's one gateway to the realtime server. It owns the realtime connection: configures and opens
// it, reconnects it, and tells the game whether it is connected and under which connection id. Every game
// message goes out as a micro-service call on "main"; every game packet the server pushes is handed to
// the handler registered for its issue.
//
// Connect attempts: TryToConnect answers true once the server's id packet has arrived. It answers false
// when the TCP connect fails, when the connection is lost before the id packet, or when no id packet has
// come within `idWaitSeconds` of real time (a server that accepts but never names us would otherwise keep
// the start-up waiting forever).

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "online/Network/MatchType.h"
#include "protocol/GameProtocol.h"
#include "rtc/BrenvoRtcConnection.h"

namespace Brenvo::Network {

class NetworkController : public Engine::Component {
public:
    static constexpr const char* NoConnectionWarning = "[Rtc Plugin]: Client have not any connection.";

    // Where the realtime server is. Taken from the game configuration when it has been published
    // (GameConfig::Configured), otherwise these defaults, unless SetSettings was called.
    struct Settings {
        std::string address = "127.0.0.1";
        int port = 5001;
        int apiPort = 5000;
        int streamProtocolPort = 5200;
    };

    // (type: the chat message type, senderId: account id, chatId, content). Adding and removing
    // listeners is safe from any thread.
    using DelegateOnNewMessage =
        std::function<void(int32_t type, int64_t senderId, int64_t chatId, const std::string& content)>;
    class NewMessageEvent {
    public:
        using Handle = Engine::Event<int32_t, int64_t, int64_t, const std::string&>::Handle;
        Handle AddListener(DelegateOnNewMessage listener);
        void RemoveListener(Handle handle);
        void Invoke(int32_t type, int64_t senderId, int64_t chatId, const std::string& content) const;

    private:
        mutable std::mutex mutex_;
        Engine::Event<int32_t, int64_t, int64_t, const std::string&> event_;
    };

    // A game packet's handler; handlers that wait for the network overlap with later packets.
    using PacketHandler = std::function<Engine::Task<void>(BrenvoRTC::Models::PacketModel packet)>;

    static NetworkController* Instance;

    NetworkController();
    ~NetworkController() override;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void SetSettings(Settings settings) {
        settings_ = std::move(settings);
        settingsGiven_ = true;
    }
    const Settings& CurrentSettings() const { return settings_; }
    double idWaitSeconds = 5;
    // How long the server holds a dropped player's seat (1001 tells it; 0: not at all), and the pauses
    // between attempts to open the stream again, doubling from the first to the longest.
    double seatGraceSeconds = 0;
    double resumeFirstPauseSeconds = 0.5;
    double resumeLongestPauseSeconds = 4;
    bool Resuming() const { return resuming_; }

    // The account id stored under "myId" after connecting; by default the web service's answer.
    std::function<Engine::Task<int64_t>()> myAccountId;

    // Null until the first TryToConnect (or send), and once the connection object is gone.
    BrenvoRtc::BrenvoRtcConnection* Connection() const;
    Enums::MatchType CurrentMatchType = Enums::MatchType::Unknown;
    NewMessageEvent OnGetNewMessage;

    bool IsConnected() const;
    // A connect attempt is waiting for the server's id packet (real time, not game time).
    bool Connecting() const {
        return _tryConnectTaskCompletionSource && !_tryConnectTaskCompletionSource->IsDone();
    }
    std::optional<std::string> Id() const;

    // --- connection handling
    Engine::Task<bool> TryToConnect();
    Engine::Task<void> Reconnect();
    // Connects and announces the player: on failure shows the no-internet box (whose button quits) and
    // answers false; otherwise logs the id and stores the account id in the client memory under "myId".
    // The start-up loader runs this for its first connect; Reconnect runs it after closing.
    Engine::Task<bool> ConnectAndAnnounce();
    // For a screen that needs the stream (the online menu, a queue or rematch press): connected already,
    // or the stream opened again and the player announced as at start-up. A stream lost for good (a
    // duel's seat given up after a long cut) comes back this way. On failure a notice tells the player
    // the server cannot be reached, and the answer is false.
    Engine::Task<bool> EnsureConnected();
    static constexpr const char* ServerUnreachableText = "ارتباط با سرور برقرار نشد، دوباره تلاش کنید";
    // The box of a device that reaches no server; its button quits.
    static constexpr const char* NoConnectionText =
        "دستگاه شما به اینترنت متصل نمی‌باشد";
    static void ShowNoConnectionBox();

    // --- game messages
    Engine::Task<bool> SendReady(std::string gameId);
    Engine::Task<bool> AddToMatchMakingQueue(Enums::MatchType type);
    Engine::Task<void> RemoveFromQueue();
    Engine::Task<std::optional<std::string>> RequestToJoinCustomMatch(std::string opponentNetId,
                                                                      Enums::MatchType type);
    Engine::Task<bool> AcceptJoinToCustomMatch(std::string requesterNetId, std::string matchId,
                                               Enums::MatchType type);
    Engine::Task<bool> RejectToCustomMatch(std::string opponentId);
    // RejectToCustomMatch on the current controller, not waited for (a failure is only logged).
    static void RejectWithoutWaiting(std::string opponentId);
    Engine::Task<bool> CreateOrJoinCustomMatch(std::string matchId, Enums::MatchType type);
    Engine::Task<bool> CheckWordIsCorrect(std::string gameId, std::string word);  // word in UTF-8
    Engine::Task<bool> CheckWordIsCorrect(std::string gameId, std::u16string word);
    // The referee's answer to a word: accepted, or refused with the referee's reason ("WrongLetter",
    // "NotInList", ...; empty when it gave none).
    struct WordAnswer {
        bool accepted = false;
        std::string refusal;
        bool judged = false;  // false: the word never reached the referee (no stream, a failed call)
    };
    Engine::Task<WordAnswer> CheckWord(std::string gameId, std::string word);  // word in UTF-8
    Engine::Task<void> LeaveGame();
    Engine::Task<void> SendEmoji(std::string emoji);

    // --- game packets
    // Sets (or with null clears) the handler of one issue. Packets of an issue with no handler are ignored.
    void SetPacketHandler(int32_t issue, PacketHandler handler);
    bool HasPacketHandler(int32_t issue) const { return packetHandlers_.count(issue) != 0; }

private:
    BrenvoRtc::BrenvoRtcConnection& EnsureConnection();
    Engine::Task<void> ConnectStep(Engine::Completion<bool> pending);
    Engine::Task<bool> ConnectAndAnnounceStep();
    Engine::Task<bool> AnnounceStep();  // stores the account id under "myId"
    Engine::Task<void> ResumeStep();
    Engine::Task<void> ReconnectStep();
    Engine::Task<bool> EnsureConnectedStep();
    Engine::Task<bool> JoinCustomMatch(std::string matchId, Enums::MatchType type);
    void CompletePending(bool result);
    void OnDisconnected();
    void OnPacket(const BrenvoRTC::Models::PacketModel& packet);
    void InstallPacketHandlers();
    BrenvoRTC::Models::JsonValue OwnId() const;
    Engine::Task<BrenvoRtc::BrenvoRtcConnection::CallResult> Call(Protocol::GameCall call,
                                                                  BrenvoRTC::Models::JsonValue params);

    BrenvoRtc::BrenvoRtcConnection* Connection_ = nullptr;
    std::optional<Engine::Completion<bool>> _tryConnectTaskCompletionSource;
    std::chrono::steady_clock::time_point idDeadline_{};
    Settings settings_;
    bool settingsGiven_ = false;
    bool resuming_ = false;
    bool comingBack_ = false;  // EnsureConnected is opening the stream
    std::map<int32_t, PacketHandler> packetHandlers_;
    std::vector<std::function<void()>> detach_;  // removes our listeners from the connection's events
};

}  // namespace Brenvo::Network
