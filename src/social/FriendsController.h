#pragma once
// The panel of online friends from which the player challenges one of them (cards carry OnlineCard).

#include <memory>

#include "engine/Object.h"
#include "engine/Task.h"

namespace Engine {
class Template;
}

namespace Brenvo::Controllers {

class FriendsController : public Engine::Component {
public:
    static FriendsController* Instance;

    Engine::Object* onlineFriendHolder = nullptr;
    const Engine::Template* onlineFriendCard = nullptr;
    Engine::Object* notHaveFriendObj = nullptr;
    Engine::Object* panel = nullptr;

    void Start() override;
    void OnDestroy() override;

    void OpenFriendList();
    Engine::Task<void> GetOnlineFriends();
};

}  // namespace Brenvo::Controllers
