/*
 * Hands one Intent from the code that requests a scene change to the code that reads it later. The
 * static Instance leads to the component holding it; SetIntent makes that component when there is
 * none, while GetValue throws instead of creating one.
 */
#include "scenedata/SceneDataHolder.h"

#include "engine/Runtime.h"

namespace DataHolder {

SceneDataHolder* SceneDataHolder::Instance = nullptr;

void SceneDataHolder::Awake() {
    Instance = this;
    Engine::Runtime::Current().DontDestroyOnLoad(gameObject());
}

void SceneDataHolder::OnDestroy() {
    // A holder that Awake has since replaced must not clear the pointer to its successor.
    if (Instance == this) Instance = nullptr;
}

void SceneDataHolder::LoadSceneAsyncWithIntent(const std::string& sceneName, const Intent& intent) {
    // Stored before the load is requested, so the new scene cannot read the previous intent.
    SetIntent(intent);
    Engine::Runtime::Current().LoadSceneAsync(sceneName);
}

void SceneDataHolder::SetIntent(const Intent& intent) {
    if (!Instance) {
        Engine::Object* holder = Engine::Runtime::Current().CreateObject("[SceneDataHolder]");
        auto* component = holder->AddComponent<SceneDataHolder>();
        Engine::Runtime::Current().DontDestroyOnLoad(holder);
        Instance = component;  // also set by Awake; set here in case the holder is made during a load
    }
    Instance->_intent = intent;
}

std::any SceneDataHolder::GetValue(const std::string& key) {
    if (!Instance) throw NullReferenceException("DataHolder wasn't initialized.");
    if (!Instance->_intent) throw NullReferenceException("intent wasn't set.");
    return Instance->_intent->GetData(key);
}

}  // namespace DataHolder
