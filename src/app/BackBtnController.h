#pragma once
// The hardware back key: each scene names what its back key does.

#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Object.h"

namespace Brenvo::Controllers {

struct BackInfo {
    std::string SceneName;
    Engine::Event<> OnBackEvent;
};

class BackBtnController : public Engine::Component {
public:
    std::vector<Controllers::BackInfo> BackInfo;
    bool CanRunByEscape = true;

    // Every frame while the key is down, the active scene's back action.
    void Update() override;
};

}  // namespace Brenvo::Controllers
