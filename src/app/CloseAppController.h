#pragma once
// The main menu's quit dialog, opened by the back key.

#include <functional>

#include "engine/Object.h"

namespace Brenvo::Controllers {

class CloseAppController : public Engine::Component {
public:
    Engine::Object* closePanel = nullptr;

    void Update() override;
    void backBtn();
    void returnBack();
    void CloseApp();
};

}  // namespace Brenvo::Controllers
