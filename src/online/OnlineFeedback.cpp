/*
 * Packs the channel name and the online mode into an intent, then starts the asynchronous scene
 * load with it.
 */
#include "online/OnlineFeedback.h"

#include "scenedata/SceneDataHolder.h"

namespace Brenvo::Online {

void LoadOnlineDuel(const std::string& channel) {
    DataHolder::Intent intent;
    intent.AddData("mode", std::string("online"));
    intent.AddData("channel_name", channel);
    DataHolder::SceneDataHolder::LoadSceneAsyncWithIntent("GameScene", intent);
}

}  // namespace Brenvo::Online
