#pragma once
// Opens and closes panels with a click sound.

#include "engine/Object.h"

namespace Brenvo::Controllers {

class UIManager : public Engine::Component {
public:
    void OpenPanel(Engine::Object* go);
    void ClosePanel(Engine::Object* go);
};

}  // namespace Brenvo::Controllers
