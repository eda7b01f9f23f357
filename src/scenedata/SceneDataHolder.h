#pragma once
// Keeps the current scene parameters (one Intent for the whole process) on an object that survives
// scene loads. The intent stays in force until the next SetIntent, so a scene loaded without a new
// intent reads the previous one.

#include <any>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/Object.h"
#include "scenedata/Intent.h"

namespace DataHolder {

// Raised when the holder or its intent is missing, as the platform's null-reference error would be.
class NullReferenceException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SceneDataHolder : public Engine::Component {
public:
    static SceneDataHolder* Instance;

    static void LoadSceneAsyncWithIntent(const std::string& sceneName, const Intent& intent);
    // Creates "[SceneDataHolder]" (surviving scene loads) on first use, then stores the intent.
    static void SetIntent(const Intent& intent);
    // Throws NullReferenceException "DataHolder wasn't initialized." or "intent wasn't set.".
    static std::any GetValue(const std::string& key);

    // Typed read: nothing when the key is absent or holds another type.
    template <typename T>
    static std::optional<T> GetAs(const std::string& key) {
        std::any v = GetValue(key);
        if (const T* p = std::any_cast<T>(&v)) return *p;
        return std::nullopt;
    }

    void Awake() override;
    void OnDestroy() override;

    std::optional<Intent> _intent;
};

}  // namespace DataHolder
