#include "app/AllScenes.h"

#include "app/GameScene.h"
#include "app/OnlineScenes.h"
#include "app/ShellScenes.h"

namespace Brenvo::App {

void RegisterAllScenes() {
    RegisterShellScenes();
    App::RegisterGameScene();
    RegisterOnlineScenes();
}

}  // namespace Brenvo::App
