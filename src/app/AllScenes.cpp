/*
 * Registers the shell, duel, social, store and online scenes by calling each group's own
 * registration function in turn.
 */
#include "app/AllScenes.h"

#include "app/GameScene.h"
#include "app/OnlineScenes.h"
#include "app/ShellScenes.h"
#include "app/SocialScenes.h"
#include "app/StoreScene.h"

namespace Brenvo::App {

void RegisterAllScenes() {
    RegisterShellScenes();
    App::RegisterGameScene();
    RegisterSocialScenes();
    RegisterStoreScene();
    RegisterOnlineScenes();
}

}  // namespace Brenvo::App
