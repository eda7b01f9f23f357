/*
 * Turns a friend's game request into a yes/no box and carries out the answer. Yes runs Accept,
 * which first tells the server, then joins the custom match and loads the duel only if the join
 * succeeded. No sends the refusal without waiting for a reply.
 */
#include "online/Match/MatchRequestController.h"

#include "campaign/OfflineController.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "online/Network/NetworkController.h"
#include "online/OnlineFeedback.h"
#include "ui/Feedback.h"
#include "ui/MessageBoxesController.h"

namespace Brenvo::Network {

using Enums::NotifColor;

MatchRequestController* MatchRequestController::Instance = nullptr;

void MatchRequestController::Awake() { Instance = this; }

void MatchRequestController::Start() {
    Instance = this;
    auto* runtime = Engine::Runtime::TryCurrent();
    if (runtime && runtime->ActiveSceneName() == "MainScene" && Controllers::OfflineController::Instance)
        Controllers::OfflineController::Instance->CacheMetaData();
}

void MatchRequestController::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void MatchRequestController::GotGameRequest(std::string senderId, std::string matchId, Enums::MatchType type,
                                            const std::string& otherName, const std::string&) {
    auto* boxes = Controllers::MessageBoxesController::Instance;
    if (!boxes) return;
    boxes->PreloadNotif();
    boxes->SetMessageBox(
        otherName + RequestText,
        [this, alive = lifeToken(), senderId, matchId, type] {
            // The box is closed before the token check, so it goes away even if this component has
            // been destroyed meanwhile.
            Feedback::CloseBox();
            if (!alive.expired())
                Engine::Spawn(Accept(senderId, matchId, type), "MatchRequestController.Accept");
        },
        [senderId] {
            // This callback uses only the copied sender id and a static call, so it needs no
            // token. The refusal goes first, so a failure to close the box cannot hold it back.
            NetworkController::RejectWithoutWaiting(senderId);
            try {
                Feedback::CloseBox();
            } catch (const std::exception&) {
                // the box may be gone already
            }
        });
}

// The strings are taken by value because the coroutine reads them again after its waits, when the
// caller's copies may be gone.
Engine::Task<void> MatchRequestController::Accept(std::string senderId, std::string matchId,
                                                  Enums::MatchType type) {
    NetworkController* network = NetworkController::Instance;
    if (!network) co_return;
    co_await network->AcceptJoinToCustomMatch(senderId, matchId, type);
    // The controller may have been destroyed during the await, so the pointer is read again before
    // use.
    network = NetworkController::Instance;
    if (!network) co_return;
    network->CurrentMatchType = Enums::MatchType::Classic;
    if (auto* boxes = Controllers::MessageBoxesController::Instance)
        boxes->SendNotif("لطفا منتظر بمانید ...", 5, NotifColor::Info);
    const bool joined = co_await network->CreateOrJoinCustomMatch(matchId, type);
    if (joined) Online::LoadOnlineDuel(matchId);
}

}  // namespace Brenvo::Network
