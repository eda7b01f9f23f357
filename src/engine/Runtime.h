#pragma once
// The engine loop: one game clock, timed waits, the scene tree, scene loading and the frame steps.
//
// Exactly one Runtime is current. The window drives Frame() from the real clock; tests drive it on a
// virtual clock with RunFor/RunUntil, or PumpUntil while they wait for real network work.
//
// A frame: timers that fall due within the step run in order, each seeing the clock at its due time;
// the dispatch queue drains; a pending asynchronous scene load completes; the fixed steps that fall due
// run (FixedUpdate, then the physics bodies move); components get Start (once) and Update; objects
// destroyed during the frame go.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Object.h"

namespace Engine {

class Template;
class Scene;
std::shared_ptr<Scene> BuildSceneFromFile(const std::string& name);

// What the set-up function of a scene gets: the freshly built objects of the scene.
class Scene {
public:
    const std::string& name() const { return name_; }
    // Finds an object of this scene by name or path ("Canvas/Panel/Button"), active or not.
    // Throws std::runtime_error naming the scene and the path when it is absent.
    Object* Get(std::string_view path) const;
    Object* TryGet(std::string_view path) const;
    template <typename T>
    T* Get(std::string_view path) const {
        Object* o = Get(path);
        T* c = o->GetComponent<T>();
        if (!c) ThrowMissingComponent(path, typeid(T).name());
        return c;
    }
    const Template* GetTemplate(std::string_view name) const;  // throws when absent
    const std::vector<std::shared_ptr<Object>>& roots() const { return roots_; }

private:
    friend class Runtime;
    friend std::shared_ptr<Scene> BuildSceneFromFile(const std::string& name);
    [[noreturn]] void ThrowMissingComponent(std::string_view path, const char* type) const;
    std::string name_;
    std::vector<std::shared_ptr<Object>> roots_;
    std::map<std::string, std::shared_ptr<Template>, std::less<>> templates_;
};

using SceneSetup = std::function<void(Scene&)>;

// Completion of LoadSceneAsync.
struct SceneLoad {
    std::string scene;
    bool isDone = false;
    std::string error;  // set when the load failed
};

class Runtime {
public:
    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    static Runtime& Current();  // throws std::logic_error when no runtime exists
    static Runtime* TryCurrent();

    // --- the clock
    double time() const { return time_; }  // scaled game seconds since the runtime began
    double unscaledTime() const { return unscaledTime_; }
    float deltaTime() const { return deltaTime_; }
    float timeScale = 1;
    uint64_t frameCount() const { return frameCount_; }
    // The physics clock: after t seconds of game time exactly floor(t / fixedDeltaTime) fixed steps have
    // run, whatever the frame lengths, so bodies move the same on the virtual clock and in the window.
    float fixedDeltaTime = 0.02f;
    uint64_t fixedStepCount() const { return fixedStepCount_; }

    // --- frames
    void Frame(float unscaledSeconds);
    void RunFor(double seconds, float frameSeconds = 1.0f / 30);
    // Frames until `done` holds; false when `maxSeconds` of game time passed first.
    bool RunUntil(const std::function<bool()>& done, double maxSeconds, float frameSeconds = 1.0f / 30);
    // Frames of `frameSeconds` game time (default: none) until `done` holds or the real timeout passes,
    // sleeping briefly between frames so network threads can finish their work.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds realTimeout,
                   float frameSeconds = 0);

    // --- timers (game time; they die with `owner` when one is given)
    using TimerId = uint64_t;
    TimerId Schedule(double delaySeconds, std::function<void()> step, std::weak_ptr<void> owner = {});
    void Cancel(TimerId id);
    size_t PendingTimers() const { return timers_.size(); }

    // --- objects
    // A new root object of the active scene.
    Object* CreateObject(std::string name);
    void AddRoot(std::shared_ptr<Object> root);
    // Destroys the object and its children at the end of the frame (at once outside a frame).
    void Destroy(Object* object);
    void DontDestroyOnLoad(Object* object);
    // Active objects only: by name, or by path from a root ("Canvas/Panel").
    Object* Find(std::string_view nameOrPath) const;
    Object* FindWithTag(std::string_view tag) const;
    std::vector<Object*> FindGameObjectsWithTag(std::string_view tag) const;
    // Objects of every kind (active or not) with this name.
    std::vector<Object*> FindAllByName(std::string_view name) const;
    std::vector<std::shared_ptr<Object>> Roots() const;

    // Clones a template under `parent` (null: a root of the active scene) and runs its set-up.
    Object* Instantiate(const Template& tmpl, Object* parent = nullptr);
    // Clones a live object (its UI state components) under `parent`.
    Object* Instantiate(const Object& original, Object* parent = nullptr);

    // --- scenes
    // Registers the set-up of a scene; its layout comes from assets/scenes/NAME.json.
    static void RegisterScene(const std::string& name, SceneSetup setup);
    static bool IsSceneRegistered(const std::string& name);
    // Loads at once outside a frame; inside a frame the load happens at the end of the frame, so the
    // caller's own object is not destroyed under it. Throws SceneError for a missing or malformed file.
    void LoadScene(const std::string& name);
    // Completes on a later frame.
    std::shared_ptr<SceneLoad> LoadSceneAsync(const std::string& name);
    const std::string& ActiveSceneName() const { return activeScene_; }
    const Template* FindTemplate(std::string_view name) const;  // active scene's, then shared ones

    // --- application
    bool quitRequested = false;
    bool inFrame() const { return inFrame_; }

    // Internal: object tree notifications.
    void OnObjectAttached(Object* object);

private:
    struct Timer;
    void RunDueTimers(double until);
    void UpdateComponents();
    void RunFixedSteps();
    void FlushDestroyed();
    void DoLoadScene(const std::string& name);
    void DestroyNow(Object* object);
    void Awaken(Object* object);

    double time_ = 0, unscaledTime_ = 0;
    float deltaTime_ = 0;
    uint64_t frameCount_ = 0;
    double fixedTime_ = 0;
    uint64_t fixedStepCount_ = 0;
    bool inFrame_ = false;
    int loading_ = 0;

    std::multimap<double, std::shared_ptr<Timer>> timers_;
    std::map<TimerId, double> timerDue_;
    TimerId nextTimer_ = 0;
    uint64_t timerSeq_ = 0;

    std::vector<std::shared_ptr<Object>> roots_;
    std::vector<Object*> destroyQueue_;
    std::vector<std::unique_ptr<Component>> graveyard_;  // removed during a frame, freed after it
    std::vector<std::function<void()>> nextFrame_;
    std::string activeScene_;
    std::shared_ptr<Scene> scene_;
    std::string pendingLoad_;
    std::vector<std::pair<std::shared_ptr<SceneLoad>, uint64_t>> asyncLoads_;

    friend class Object;
    friend struct NextFrameAwaiter;
};

}  // namespace Engine
