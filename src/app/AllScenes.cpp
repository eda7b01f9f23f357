#include "app/AllScenes.h"

#include "app/ShellScenes.h"
#include "app/GameScene.h"
#include "app/SocialScenes.h"

namespace Brenvo::App {

void RegisterAllScenes() {
    RegisterShellScenes();
    App::RegisterGameScene();
    RegisterSocialScenes();
}

}  // namespace Brenvo::App
