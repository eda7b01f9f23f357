#include "app/AllScenes.h"

#include "app/OnlineScenes.h"
#include "app/ShellScenes.h"
#include "app/GameScene.h"

namespace Brenvo::App {

void RegisterAllScenes() {
    RegisterShellScenes();
    App::RegisterGameScene();
    RegisterOnlineScenes();
}

}  // namespace Brenvo::App
