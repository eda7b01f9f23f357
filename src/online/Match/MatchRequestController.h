#pragma once
// The challenge dialog: a friend's game request (packet 4000 outside the duel screen) opens a yes/no box
// over whatever screen is shown. Yes accepts, joins the custom match and loads the online duel; no
// turns the request down (the requester gets packet 4002).

#include <memory>
#include <string>

#include "engine/Object.h"
#include "engine/Task.h"
#include "online/Network/MatchType.h"

namespace Brenvo::Network {

class MatchRequestController : public Engine::Component {
public:
    static MatchRequestController* Instance;
    static constexpr const char* RequestText = "\n درخواست بازی به شما داده است";

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // `opponentAvatar` is not shown.
    void GotGameRequest(std::string senderId, std::string matchId, Enums::MatchType type,
                        const std::string& otherName, const std::string& opponentAvatar);

private:
    Engine::Task<void> Accept(std::string senderId, std::string matchId, Enums::MatchType type);
};

}  // namespace Brenvo::Network
