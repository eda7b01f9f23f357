#include "app/AllScenes.h"

#include "app/OnlineScenes.h"
#include "app/ShellScenes.h"
#include "core/Duel/GameScene.h"

namespace Brenvo::App {

void RegisterAllScenes() {
    RegisterShellScenes();
    Duel::RegisterGameScene();
    RegisterOnlineScenes();
}

}  // namespace Brenvo::App
