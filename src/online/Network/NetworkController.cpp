/*
 * Keeps the game's link to the shared realtime connection: opens it, announces the account on it,
 * passes packets to handlers by issue number and reacts when it drops. An attempt to connect is a
 * completion that is answered by the connected event, a disconnect, a failed connect or the
 * timeout in Update. AnnounceStep must follow each successful connect, since it sets the token and
 * links the account. The flags comingBack_ and resuming_ keep EnsureConnected and a duel's resume
 * from opening the stream at the same time.
 */
#include "online/Network/NetworkController.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "api/ApiRequests/UserApiRequests.h"
#include "api/GameConfig.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Runtime.h"
#include "online/Duel/NetworkGameFlowController.h"
#include "ui/Feedback.h"
#include "ui/MessageBoxesController.h"

namespace Brenvo::Network {

using BrenvoRtc::BrenvoRtcConnection;
using BrenvoRTC::Models::PacketModel;

NetworkController* NetworkController::Instance = nullptr;

NetworkController::NewMessageEvent::Handle NetworkController::NewMessageEvent::AddListener(
    DelegateOnNewMessage listener) {
    std::lock_guard lock(mutex_);
    return event_.AddListener(std::move(listener));
}

void NetworkController::NewMessageEvent::RemoveListener(Handle handle) {
    std::lock_guard lock(mutex_);
    event_.RemoveListener(handle);
}

void NetworkController::NewMessageEvent::Invoke(int32_t type, int64_t senderId, int64_t chatId,
                                                const std::string& content) const {
    // Listeners run on a snapshot after the lock is released, so a listener may itself add or
    // remove listeners, which takes the same mutex. One removed while an Invoke is under way can
    // still get that message.
    Engine::Event<int32_t, int64_t, int64_t, const std::string&> snapshot;
    {
        std::lock_guard lock(mutex_);
        snapshot = event_;
    }
    snapshot.Invoke(type, senderId, chatId, content);
}

NetworkController::NetworkController() {
    myAccountId = [] { return ApiRequests::UserApiRequests::GetMyId(); };
    InstallPacketHandlers();
}

// The detach functions hold a raw pointer to the connection they were made for. They run only
// while Connection() confirms that it is still the shared one.
NetworkController::~NetworkController() {
    if (Connection())
        for (auto& detach : detach_) detach();
    if (Instance == this) Instance = nullptr;
}

void NetworkController::Awake() { Instance = this; }
void NetworkController::Start() { Instance = this; }

void NetworkController::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

// Ends an attempt that got no answer. A finished ConnectAsync does not complete it, so without
// this check a server that never sends the id would leave TryToConnect waiting.
void NetworkController::Update() {
    // The id wait runs on the real clock: the game clock may stand still (paused) or race (tests).
    if (_tryConnectTaskCompletionSource && !_tryConnectTaskCompletionSource->IsDone() &&
        std::chrono::steady_clock::now() >= idDeadline_) {
        Engine::Log::Warning("[TryToConnect] no connection id from the server in time.");
        CompletePending(false);
    }
}

// The stored pointer counts only while it equals the shared instance; it is compared, not
// dereferenced. Once the shared connection has been replaced this gives null, and EnsureConnection
// attaches to the new one.
BrenvoRtcConnection* NetworkController::Connection() const {
    return Connection_ && Connection_ == BrenvoRtcConnection::Instance() ? Connection_ : nullptr;
}

bool NetworkController::IsConnected() const { return Connection() && Connection()->IsConnected(); }

std::optional<std::string> NetworkController::Id() const {
    if (!Connection()) return std::nullopt;
    return Connection()->Id();
}

BrenvoRtcConnection& NetworkController::EnsureConnection() {
    if (Connection()) return *Connection_;
    // The old detach functions are dropped without being run, because they point at a connection
    // that is no longer the shared one and may not exist.
    detach_.clear();
    Connection_ = BrenvoRtcConnection::GetOrCreateConnection();
    Settings settings = settings_;
    // Settings given explicitly win over the configuration. A configured UDP port of 0 or less
    // keeps the value from settings_.
    if (!settingsGiven_ && GameConfig::Configured()) {
        const auto& config = GameConfig::Data();
        settings.address = config.rtcServerAddress;
        settings.port = config.rtcServerPort;
        settings.apiPort = config.rtcApiPort;
        if (config.rtcUdpPort > 0) settings.streamProtocolPort = config.rtcUdpPort;
    }
    Connection_->address = settings.address;
    Connection_->port = settings.port;
    Connection_->apiPort = settings.apiPort;
    Connection_->streamProtocolPort = settings.streamProtocolPort;

    // The connection is shared and can outlive this controller, so the listeners that use `this`
    // test the token first. The error listener captures nothing and needs no test.
    const std::weak_ptr<void> alive = lifeToken();
    auto* connection = Connection_;
    const auto onConnected = connection->OnConnectedToServer.AddListener([this, alive] {
        if (!alive.expired()) CompletePending(true);
    });
    const auto onDisconnected = connection->OnDisconnectedFromServer.AddListener([this, alive] {
        if (!alive.expired()) OnDisconnected();
    });
    const auto onPacket = connection->OnGetPacket.AddListener([this, alive](const PacketModel& packet) {
        if (!alive.expired()) OnPacket(packet);
    });
    const auto onError = connection->OnGetError.AddListener([](std::exception_ptr error) {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const std::exception& e) {
            Engine::Log::Error(e.what());
        } catch (...) {
            Engine::Log::Error("[Rtc Plugin]: unknown error");
        }
    });
    detach_ = {
        [connection, onConnected] { connection->OnConnectedToServer.RemoveListener(onConnected); },
        [connection, onDisconnected] { connection->OnDisconnectedFromServer.RemoveListener(onDisconnected); },
        [connection, onPacket] { connection->OnGetPacket.RemoveListener(onPacket); },
        [connection, onError] { connection->OnGetError.RemoveListener(onError); },
    };
    return *Connection_;
}

// Acts on the latest attempt and does nothing before the first one.
void NetworkController::CompletePending(bool result) {
    if (_tryConnectTaskCompletionSource) _tryConnectTaskCompletionSource->Complete(result);
}

Engine::Task<bool> NetworkController::TryToConnect() {
    BrenvoRtcConnection& connection = EnsureConnection();
    // Connected but still without an id counts as not ready and gives false.
    if (connection.IsConnected()) {
        Engine::Log::Warning("You're device already connected.");
        // Callers ask only when not connected; when they do anyway, say how things stand.
        co_return connection.Id().has_value();
    }
    // The member lets the events and Update answer this attempt, while ConnectStep gets its own
    // handle. A late failure of an earlier connect therefore completes that earlier attempt, not
    // the one now stored.
    Engine::Completion<bool> pending;
    _tryConnectTaskCompletionSource = pending;
    idDeadline_ =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(idWaitSeconds));
    // Spawned, not awaited, so that a timeout or disconnect can end the wait even while
    // ConnectAsync is still pending.
    Engine::Spawn(ConnectStep(pending), "TryToConnect");
    co_return co_await pending;
}

Engine::Task<void> NetworkController::ConnectStep(Engine::Completion<bool> pending) {
    BrenvoRtcConnection* connection = Connection();
    if (!connection) {
        pending.Complete(false);
        co_return;
    }
    try {
        co_await connection->ConnectAsync();
        // The answer comes with the id packet (OnConnectedToServer).
    } catch (const std::system_error&) {
        // This catch has to stand before the one for std::exception, its base class, or network
        // failures would be logged as errors too.
        pending.Complete(false);  // refused, unreachable, unknown host: the caller tells the player
    } catch (const std::exception& e) {
        Engine::Log::Error(e.what());
        pending.Complete(false);
    }
}

void NetworkController::ShowNoConnectionBox() {
    if (auto* boxes = Controllers::MessageBoxesController::Instance)
        boxes->SetMessageBoxSingle(NoConnectionText, 32, [] { Engine::Platform::Quit(); });
    else
        Engine::Log::Warning(NoConnectionText);
}

Engine::Task<bool> NetworkController::ConnectAndAnnounce() {
    return Engine::Owned(*this, ConnectAndAnnounceStep(), false, "ConnectAndAnnounce");
}

Engine::Task<bool> NetworkController::ConnectAndAnnounceStep() {
    const bool connected = co_await TryToConnect();
    if (!connected) {
        ShowNoConnectionBox();
        co_return false;
    }
    co_return co_await AnnounceStep();
}

Engine::Task<bool> NetworkController::AnnounceStep() {
    Engine::Log::Info("connected to server, my id: " + Id().value_or(""));
    const int64_t accountId = co_await myAccountId();
    // The connection may have gone during the account request, so it is looked up again before the
    // token is set.
    if (!Connection()) co_return false;
    // The realtime server then acts only for this account's connections, and links "myId" to it.
    Connection()->SetAuthorizationToken(GameConfig::BearerToken());
    const auto code = co_await Connection()->WriteDataOnClientMemory("myId", accountId);
    // A refused write is only logged; the result stays true because the stream itself is open.
    if (code != BrenvoRtc::Enums::ApiResponseCode::Success)
        Engine::Log::Warning("[Reconnect] Response: " + BrenvoRtc::Enums::ToString(code));
    co_return true;
}

Engine::Task<void> NetworkController::Reconnect() {
    return Engine::Owned(*this, ReconnectStep(), "Reconnect");
}

Engine::Task<void> NetworkController::ReconnectStep() {
    // EnsureConnection creates the connection if there is none, so no null check is needed. The
    // pause after closing comes before the new attempt, and a failed one shows the no-connection
    // box.
    EnsureConnection().CloseConnection();
    co_await Engine::WaitSeconds(0.5);
    co_await ConnectAndAnnounceStep();
}

Engine::Task<bool> NetworkController::EnsureConnected() {
    return Engine::Owned(*this, EnsureConnectedStep(), false, "EnsureConnected");
}

Engine::Task<bool> NetworkController::EnsureConnectedStep() {
    // Another opening of the stream under way (a second press, a duel's resume): its outcome is ours.
    while (comingBack_ || resuming_ || Connecting()) co_await Engine::WaitSeconds(0.05);
    // Checked after the wait above: if the other attempt succeeded there is nothing left to do,
    // otherwise this caller tries for itself. No await lies between the end of that wait and
    // setting comingBack_, so two waiting coroutines on one thread cannot both go on.
    if (IsConnected() && Id()) co_return true;
    comingBack_ = true;
    // The destructor clears the flag on each way out, exceptions included; a flag left true would
    // keep later callers in the wait loop.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{comingBack_};
    Engine::Log::Info("[Reconnect] the stream is down; opening it again.");
    // Also closes a stream that is open but has no id, as TryToConnect would not start a new
    // attempt on it.
    if (Connection()) Connection()->CloseConnection();
    bool connected = co_await TryToConnect();
    if (connected) connected = co_await AnnounceStep();
    if (!connected) Feedback::Notify(ServerUnreachableText, 3, Enums::NotifColor::Error);
    co_return connected;
}

void NetworkController::OnDisconnected() {
    Engine::Log::Info("Disconnected from server.");
    CompletePending(false);  // a connect that loses its stream before the id packet has failed
    auto* runtime = Engine::Runtime::TryCurrent();
    if (!runtime) return;
    // A game that is quitting stays quitting: no box over the quit, no "Loading" starting again.
    if (runtime->quitRequested) return;
    // Only a duel that has started and not ended is resumed, and only with a grace above 0. A drop
    // while a resume is already running falls through to the GameScene return below, leaving the
    // retry to ResumeStep.
    const std::string scene = runtime->ActiveSceneName();
    // A duel in play: the server holds the seat for a while, and the stream is opened again to take it.
    if (auto* flow = NetworkGameFlowController::Instance; scene == "GameScene" && flow && flow->Started() &&
                                                          !flow->Ended() && seatGraceSeconds > 0 &&
                                                          !resuming_) {
        // Set before the spawn, so another disconnect cannot start a second resume and
        // EnsureConnected waits for this one.
        resuming_ = true;
        Engine::Spawn(*this, ResumeStep(), "Resume");
        return;
    }
    if (scene == "StoreScene" || scene == "GameScene") return;
    // The box's button and the timer both lead to "Loading"; whichever comes first loads it.
    auto loaded = std::make_shared<bool>(false);
    auto loadLoading = [loaded] {
        if (*loaded) return;
        *loaded = true;
        // Checked again here because the timer fires three seconds later, when the game may be
        // quitting or the runtime gone.
        if (auto* current = Engine::Runtime::TryCurrent(); current && !current->quitRequested)
            current->LoadScene("Loading");
    };
    if (auto* boxes = Controllers::MessageBoxesController::Instance)
        boxes->SetMessageBoxSingle("اتصال شما از سرور قطع شده است", loadLoading);
    // The timer is set whether or not a box could be shown, so the player does not stay on a
    // screen without a connection.
    runtime->Schedule(3.0, loadLoading);
}

Engine::Task<void> NetworkController::ResumeStep() {
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{resuming_};
    if (auto* flow = NetworkGameFlowController::Instance) flow->ShowReconnecting(true);
    // Tried until a little past the seat's grace, so that a stream back just too late still learns the
    // result the server gave the match.
    const auto giveUp = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int64_t>((seatGraceSeconds + 5) * 1000));
    // The pause doubles up to its limit: a first pause of 1 and a longest of 8 would give 1, 2, 4,
    // 8, 8 seconds. With a grace of 30 seconds the tries would stop after 35.
    double pause = resumeFirstPauseSeconds;
    for (;;) {
        co_await Engine::WaitSeconds(pause);
        pause = std::min(pause * 2, resumeLongestPauseSeconds);
        // Looked up anew after each pause, since the duel may have ended or been left meanwhile;
        // then there is no seat to take and no result to set here.
        auto* flow = NetworkGameFlowController::Instance;
        if (!flow || flow->Ended()) co_return;
        // The deadline is tested only between tries, so a try already begun runs to its end even
        // past it.
        if (std::chrono::steady_clock::now() >= giveUp) break;
        if (Connection()) Connection()->CloseConnection();
        if (!co_await TryToConnect() || !co_await AnnounceStep()) continue;
        using BrenvoRTC::Models::JsonValue;
        JsonValue params = JsonValue::Object({{std::string(Protocol::Params::NetId), OwnId()}});
        const auto outcome = co_await Call(Protocol::Calls::RejoinGame, std::move(params));
        // A call that failed or brought no answer says nothing about the seat, so it is tried
        // again. An answer with Success false is final and leads to the lost match below.
        if (outcome.first != BrenvoRtc::Enums::ApiResponseCode::Success || !outcome.second) continue;
        // Taken back: the state and the turn follow on the stream. Ended meanwhile: its end packet follows.
        if (outcome.second->Success) co_return;
        Engine::Log::Warning("[Resume] the seat is gone: " + outcome.second->Result.ToText());
        break;
    }
    // No seat to come back to: the absent player has lost the match.
    if (auto* flow = NetworkGameFlowController::Instance; flow && !flow->Ended()) flow->EndGame(false);
}

// One handler per issue: a new one replaces the old, and an empty one removes it, so OnPacket does
// not find an empty function to call.
void NetworkController::SetPacketHandler(int32_t issue, PacketHandler handler) {
    if (handler)
        packetHandlers_[issue] = std::move(handler);
    else
        packetHandlers_.erase(issue);
}

void NetworkController::OnPacket(const PacketModel& packet) {
    // Packets whose issue has no handler are dropped silently.
    const auto it = packetHandlers_.find(packet.Issue);
    if (it == packetHandlers_.end()) return;
    // One run per packet; a handler that fails only logs.
    Engine::Spawn(*this, it->second(packet), "NetworkController");
}

}  // namespace Brenvo::Network
