/*
 * Runs the game frame by frame and owns the live scene tree. A frame handles timers, next-frame
 * steps, the dispatcher's queue, due async scene loads, fixed steps and updates, then a requested
 * scene load, and finally destroys what was queued. Objects wake through OnObjectAttached and
 * Awaken, which set-up code holds back by raising `loading_`. During a frame, Destroy only marks
 * and queues, so component lists gathered for the updates stay valid until the end. One Runtime
 * can exist at a time, reached through `current`.
 */
#include "engine/Runtime.h"

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <typeinfo>
#include <utility>

#include "engine/Dispatcher.h"
#include "engine/Log.h"
#include "engine/Physics.h"
#include "engine/Platform.h"
#include "engine/Task.h"
#include "engine/Template.h"

namespace Engine {

// Scene loading from files lives in SceneFile.cpp.
std::shared_ptr<Scene> BuildSceneFromFile(const std::string& name);
void InputBeginFrame();

namespace {

Runtime* current = nullptr;

// Built on first use, so scenes can be registered during static initialisation, in whatever order
// files are initialised. The registry outlives each Runtime.
std::map<std::string, SceneSetup>& SceneRegistry() {
    static std::map<std::string, SceneSetup> registry;
    return registry;
}

// Stops an exception at the component that threw it, so the remaining components still get their
// turn. The log names the component's dynamic type.
template <typename F>
void Guarded(Component* c, const char* step, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::Error(std::string("[") + typeid(*c).name() + "] " + step + " failed: " + e.what());
    } catch (...) {
        Log::Error(std::string("[") + typeid(*c).name() + "] " + step + " failed");
    }
}

// Visits the scene tree depth first in drawing order. Destroyed objects are skipped, and inactive ones
// (with their children) too unless `includeInactive`. The visitor returns false to stop the walk.
template <typename Visit>
void WalkTree(const std::vector<std::shared_ptr<Object>>& roots, bool includeInactive, Visit&& visit) {
    // Pushed in reverse so that the first root is popped first: roots A and B, with C under A, are
    // visited as A, C, B. The stack holds plain pointers, so a visitor must not free objects;
    // callers gather here and run game code afterwards.
    std::vector<Object*> stack;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        if (o->IsDestroyed() || (!includeInactive && !o->activeSelf())) continue;
        if (!visit(o)) return;
        const auto& children = o->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(it->get());
    }
}

}  // namespace

struct Runtime::Timer {
    TimerId id;
    std::function<void()> step;
    std::weak_ptr<void> owner;
    // An empty weak_ptr also reports itself expired, so this flag tells a timer without an owner
    // from one whose owner is gone.
    bool hasOwner;
    bool cancelled = false;
};

// Root names are tried first. A single name then falls back to a deep search under each root, but
// a path with a slash does not: its first part must name a root.
Object* Scene::TryGet(std::string_view path) const {
    const size_t slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    for (const auto& root : roots_) {
        if (root->name() != head) continue;
        if (slash == std::string_view::npos) return root.get();
        if (Object* o = root->Find(path.substr(slash + 1))) return o;
    }
    if (slash == std::string_view::npos) {
        for (const auto& root : roots_)
            if (Object* o = root->FindDeep(path)) return o;
    }
    return nullptr;
}

Object* Scene::Get(std::string_view path) const {
    if (Object* o = TryGet(path)) return o;
    throw SceneError("scene \"" + name_ + "\" has no object \"" + std::string(path) + "\"");
}

void Scene::ThrowMissingComponent(std::string_view path, const char* type) const {
    throw SceneError("scene \"" + name_ + "\": object \"" + std::string(path) + "\" has no component " +
                     type);
}

const Template* Scene::GetTemplate(std::string_view name) const {
    auto it = templates_.find(name);
    if (it != templates_.end()) return it->second.get();
    if (const Template* shared = Template::Shared(std::string(name))) return shared;
    throw SceneError("scene \"" + name_ + "\" has no template \"" + std::string(name) + "\"");
}

Runtime::Runtime() {
    // A throwing constructor runs no destructor, so the existing Runtime stays current.
    if (current) throw std::logic_error("a Runtime already exists");
    current = this;
}

Runtime::~Runtime() {
    // Iterates over a copy because DestroyNow erases from `roots_`. `current` is cleared last, so
    // OnDestroy can still reach the runtime.
    for (auto& root : std::vector<std::shared_ptr<Object>>(roots_)) DestroyNow(root.get());
    roots_.clear();
    graveyard_.clear();
    // Work still waiting on this runtime's clock or queue would never resume: free its frames.
    DestroySuspendedWork();
    timers_.clear();
    timerDue_.clear();
    nextFrame_.clear();
    current = nullptr;
}

Runtime& Runtime::Current() {
    if (!current) throw std::logic_error("no engine Runtime exists");
    return *current;
}

Runtime* Runtime::TryCurrent() { return current; }

void Runtime::Frame(float unscaledSeconds) {
    inFrame_ = true;
    InputBeginFrame();
    const double scaled = static_cast<double>(unscaledSeconds) * timeScale;
    unscaledTime_ += unscaledSeconds;
    // Timers run up to the new time before `deltaTime_` is updated, so it still holds the previous
    // frame's value during their steps.
    RunDueTimers(time_ + scaled);
    deltaTime_ = static_cast<float>(scaled);

    // Taken out first, so steps queued by these steps wait for the next frame instead of extending
    // this loop.
    auto nextFrame = std::move(nextFrame_);
    nextFrame_.clear();
    for (auto& step : nextFrame) step();
    Dispatcher::Main().Drain();

    for (auto it = asyncLoads_.begin(); it != asyncLoads_.end();) {
        if (it->second > frameCount_) {
            ++it;
            continue;
        }
        auto op = it->first;
        it = asyncLoads_.erase(it);
        try {
            DoLoadScene(op->scene);
        } catch (const std::exception& e) {
            op->error = e.what();
            Log::Error(std::string("[SceneManager] ") + e.what());
        }
        // Set after a failed load too; `error` tells the two outcomes apart.
        op->isDone = true;
    }

    RunFixedSteps();
    UpdateComponents();

    if (!pendingLoad_.empty()) {
        // Emptied before loading, so a LoadScene call made while the new scene wakes is kept for
        // the next frame.
        const std::string name = std::exchange(pendingLoad_, {});
        try {
            DoLoadScene(name);
        } catch (const std::exception& e) {
            Log::Error(std::string("[SceneManager] ") + e.what());
        }
    }
    FlushDestroyed();
    Input::EndFrame();
    ++frameCount_;
    inFrame_ = false;
}

void Runtime::RunFor(double seconds, float frameSeconds) {
    const double end = time_ + seconds;
    while (time_ + 1e-9 < end) {
        // Shortens the last frame to end on time. Frame multiplies by `timeScale`, so the rest is
        // divided by it: 0.01 s of game time left at scale 2 needs a frame of 0.005 s.
        const double step = std::min<double>(frameSeconds, (end - time_) / std::max(timeScale, 1e-6f));
        Frame(static_cast<float>(step));
    }
}

// `maxSeconds` counts game time, unlike PumpUntil's timeout. `done` is asked before the first
// frame, so a condition that already holds runs none.
bool Runtime::RunUntil(const std::function<bool()>& done, double maxSeconds, float frameSeconds) {
    const double end = time_ + maxSeconds;
    while (!done()) {
        if (time_ >= end) return false;
        Frame(frameSeconds);
    }
    return true;
}

bool Runtime::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds realTimeout,
                        float frameSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + realTimeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        Frame(frameSeconds);
        // With nothing queued, the wait gives other threads real time to finish their work;
        // without it the loop would spin through frames.
        if (Dispatcher::Main().Pending() == 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

Runtime::TimerId Runtime::Schedule(double delaySeconds, std::function<void()> step,
                                   std::weak_ptr<void> owner) {
    // Compares control blocks, because expired() cannot tell an empty owner from a dead one. An
    // owner that died before this call still counts as an owner, so its timer is dropped rather
    // than run.
    const bool hasOwner =
        owner.owner_before(std::weak_ptr<void>{}) || std::weak_ptr<void>{}.owner_before(owner);
    auto timer = std::make_shared<Timer>(Timer{++nextTimer_, std::move(step), std::move(owner), hasOwner});
    const double due = time_ + std::max(0.0, delaySeconds);
    timers_.emplace(due, timer);
    timerDue_[timer->id] = due;
    return timer->id;
}

void Runtime::Cancel(TimerId id) {
    auto due = timerDue_.find(id);
    if (due == timerDue_.end()) return;
    auto range = timers_.equal_range(due->second);
    // Only marked here; RunDueTimers discards the entry when it comes due. An id that has already
    // fired is no longer in `timerDue_`, so cancelling it does nothing.
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->id == id) it->second->cancelled = true;
}

void Runtime::RunDueTimers(double until) {
    // Looks at the earliest timer afresh each round, so a step may schedule another for the same
    // call. Going from 1.0 to 1.1, a timer due at 1.03 that schedules 0.05 ahead gets that one run
    // at 1.08.
    while (!timers_.empty() && timers_.begin()->first <= until) {
        auto it = timers_.begin();
        const double due = it->first;
        auto timer = it->second;
        timers_.erase(it);
        timerDue_.erase(timer->id);
        if (timer->cancelled) continue;
        if (timer->hasOwner && timer->owner.expired()) continue;
        // The step sees its own due time as the current time, which keeps chained delays exact
        // whatever the frame length.
        time_ = std::max(time_, due);
        try {
            timer->step();
        } catch (const std::exception& e) {
            Log::Error(std::string("[Timer] step failed: ") + e.what());
        }
    }
    time_ = std::max(time_, until);
}

void Runtime::UpdateComponents() {
    struct Entry {
        Object* object;
        Component* component;
    };
    // Gathered before any game code runs, since Start and Update may change the tree. Components
    // attached during the loop therefore wait until the next frame for their Start.
    std::vector<Entry> entries;
    WalkTree(roots_, false, [&](Object* o) {
        for (auto& c : o->components_) entries.push_back({o, c.get()});
        return true;
    });
    for (const Entry& e : entries) {
        // Checked again for each entry, because a component earlier in the list may have
        // destroyed, disabled or deactivated this one.
        if (e.object->destroyed_ || !e.component->enabled || !e.component->awoken_) continue;
        if (e.component->object_ != e.object || !e.object->ActiveInHierarchy()) continue;
        if (!e.component->started_) {
            // Set before the call, so a Start that throws is not repeated; Update still follows.
            e.component->started_ = true;
            Guarded(e.component, "Start", [&] { e.component->Start(); });
            if (e.object->destroyed_ || !e.object->ActiveInHierarchy() || !e.component->enabled) continue;
        }
        Guarded(e.component, "Update", [&] { e.component->Update(); });
    }
}

void Runtime::RunFixedSteps() {
    // Fixed time catches up with game time in whole steps and the rest carries over: a step of
    // 0.02 and frames of 0.05 give two steps, then three. The small tolerance keeps rounding from
    // delaying a step by a frame. A step length of zero or less turns fixed steps off.
    const auto due = [&] { return fixedDeltaTime > 0 && fixedTime_ + fixedDeltaTime <= time_ + 1e-9; };
    if (!due()) return;
    // Gathered once for the frame's steps: nothing is freed before the frame ends.
    std::vector<Component*> live;
    WalkTree(roots_, false, [&](Object* o) {
        for (auto& c : o->components_)
            if (c->enabled && c->started_) live.push_back(c.get());
        return true;
    });
    const std::vector<Component*> bodies = Physics::Bodies(roots_);
    while (due()) {
        fixedTime_ += fixedDeltaTime;
        ++fixedStepCount_;
        for (Component* c : live)
            if (!c->object_->destroyed_ && c->enabled && c->object_->ActiveInHierarchy())
                Guarded(c, "FixedUpdate", [&] { c->FixedUpdate(); });
        // Bodies move after the FixedUpdate calls, so a force added there acts within the same
        // step.
        Physics::Simulate(bodies, fixedDeltaTime);
    }
}

Object* Runtime::CreateObject(std::string name) {
    auto o = Object::Create(std::move(name));
    Object* raw = o.get();
    AddRoot(std::move(o));
    return raw;
}

void Runtime::AddRoot(std::shared_ptr<Object> root) {
    if (root->parent_) root->SetParent(nullptr);
    // SetParent(nullptr) has already put a former child in the list; the search prevents a second
    // entry.
    if (std::find(roots_.begin(), roots_.end(), root) == roots_.end()) roots_.push_back(root);
    OnObjectAttached(root.get());
}

void Runtime::OnObjectAttached(Object* object) {
    // During set-up nothing wakes; whoever raised `loading_` wakes the objects once it is
    // finished.
    if (loading_ > 0) return;
    const Object* top = object;
    while (top->parent_) top = top->parent_;
    const bool live =
        std::any_of(roots_.begin(), roots_.end(), [&](const auto& r) { return r.get() == top; });
    if (live && object->ActiveInHierarchy()) Awaken(object);
}

void Runtime::Awaken(Object* object) {
    if (!object->active_ || object->destroyed_) return;
    std::shared_ptr<Object> keep = object->shared_from_this();
    // By index, because Awake may add components and reallocate the vector. The flags make
    // repeated and nested calls harmless: a component gets Awake once, and OnEnable once per
    // activation.
    for (size_t i = 0; i < object->components_.size(); ++i) {
        Component* c = object->components_[i].get();
        if (!c->awoken_) {
            c->awoken_ = true;
            Guarded(c, "Awake", [&] { c->Awake(); });
        }
        if (i < object->components_.size() && c->enabled && !c->enabledCalled_ &&
            object->ActiveInHierarchy()) {
            c->enabledCalled_ = true;
            Guarded(c, "OnEnable", [&] { c->OnEnable(); });
        }
    }
    // The copy holds shared pointers, so children stay alive and the loop stays valid if waking
    // one rearranges the others.
    auto children = object->children_;
    for (auto& child : children) Awaken(child.get());
}

void Runtime::Destroy(Object* object) {
    if (!object || object->destroyed_) return;
    std::vector<Object*> stack{object};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        // The whole subtree is marked at once, so tree walks skip it from now on, although
        // OnDestroy may not run until the frame's end.
        o->destroyed_ = true;
        for (auto& child : o->children_) stack.push_back(child.get());
    }
    if (inFrame_) {
        destroyQueue_.push_back(object);
    } else {
        DestroyNow(object);
    }
}

void Runtime::DestroyNow(Object* object) {
    // Removing the object from its parent or the root list below may drop the last other
    // reference.
    std::shared_ptr<Object> keep = object->shared_from_this();
    object->destroyed_ = true;
    // Children go first, so their OnDestroy runs while the parent is still there. Each call
    // removes the child from `children_`, hence the copy.
    auto children = object->children_;
    for (auto& child : children) DestroyNow(child.get());
    for (auto& c : object->components_) {
        c->CancelInvoke();
        if (c->awoken_) {
            c->awoken_ = false;
            Guarded(c.get(), "OnDestroy", [&] { c->OnDestroy(); });
        }
        // Its work stops now, even while someone still holds the object.
        c->life_.reset();
    }
    if (object->parent_) {
        auto& s = object->parent_->children_;
        s.erase(std::remove(s.begin(), s.end(), keep), s.end());
        object->parent_ = nullptr;
    } else {
        roots_.erase(std::remove(roots_.begin(), roots_.end(), keep), roots_.end());
    }
}

void Runtime::FlushDestroyed() {
    // Objects destroyed from within OnDestroy land in the emptied queue and go at the end of the
    // next frame.
    auto queue = std::move(destroyQueue_);
    destroyQueue_.clear();
    for (Object* o : queue) DestroyNow(o);
    graveyard_.clear();
}

void Runtime::DontDestroyOnLoad(Object* object) {
    Object* top = object;
    while (top->parent_) top = top->parent_;
    // Set on the topmost object because DoLoadScene checks the flag on roots only.
    top->dontDestroyOnLoad_ = true;
}

Object* Runtime::Find(std::string_view path) const {
    const size_t slash = path.find('/');
    if (slash != std::string_view::npos) {
        const std::string_view head = path.substr(0, slash);
        for (const auto& root : roots_) {
            if (root->destroyed_ || !root->active_ || root->name_ != head) continue;
            Object* o = root->Find(path.substr(slash + 1));
            // Object::Find also returns inactive objects, so activity is checked here; after a
            // miss the next root of the same name is tried.
            if (o && o->ActiveInHierarchy()) return o;
        }
        return nullptr;
    }
    Object* found = nullptr;
    WalkTree(roots_, false, [&](Object* o) {
        if (o->name_ == path) found = o;
        return found == nullptr;
    });
    return found;
}

std::vector<Object*> Runtime::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<Object*> out;
    WalkTree(roots_, false, [&](Object* o) {
        if (o->tag_ == tag) out.push_back(o);
        return true;
    });
    return out;
}

Object* Runtime::FindWithTag(std::string_view tag) const {
    auto all = FindGameObjectsWithTag(tag);
    return all.empty() ? nullptr : all.front();
}

std::vector<Object*> Runtime::FindAllByName(std::string_view name) const {
    std::vector<Object*> out;
    WalkTree(roots_, true, [&](Object* o) {
        if (o->name_ == name) out.push_back(o);
        return true;
    });
    return out;
}

std::vector<std::shared_ptr<Object>> Runtime::Roots() const { return roots_; }

Object* Runtime::Instantiate(const Template& tmpl, Object* parent) {
    std::shared_ptr<Object> clone = tmpl.Build();
    // Holds back Awake until the template's set-up has run on the attached clone. It is a count
    // because a set-up may instantiate further templates.
    ++loading_;
    try {
        if (parent) {
            clone->SetParent(parent);
        } else {
            AddRoot(clone);
        }
        Template::RunSetup(tmpl.name(), *clone);
    } catch (...) {
        // Without this, a failed set-up would leave the count raised and newly attached objects
        // would no longer wake.
        --loading_;
        throw;
    }
    --loading_;
    OnObjectAttached(clone.get());
    return clone.get();
}

// No set-up runs for a copied object, so components whose Clone returns null are absent from it.
// Attaching it to the live tree wakes it before this returns.
Object* Runtime::Instantiate(const Object& original, Object* parent) {
    std::shared_ptr<Object> clone = original.CloneTree();
    if (parent) {
        clone->SetParent(parent);
    } else {
        AddRoot(clone);
    }
    return clone.get();
}

void Runtime::RegisterScene(const std::string& name, SceneSetup setup) {
    SceneRegistry()[name] = std::move(setup);
}

bool Runtime::IsSceneRegistered(const std::string& name) { return SceneRegistry().count(name) > 0; }

void Runtime::LoadScene(const std::string& name) {
    if (inFrame_) {
        // The last request in a frame wins, and its failure is logged by Frame. Outside a frame
        // the load happens at once and exceptions reach the caller.
        pendingLoad_ = name;
        return;
    }
    DoLoadScene(name);
}

std::shared_ptr<SceneLoad> Runtime::LoadSceneAsync(const std::string& name) {
    auto op = std::make_shared<SceneLoad>();
    op->scene = name;
    // A request made during frame 10 is due in frame 11. One made between frames skips the
    // upcoming frame, since `frameCount_` has already advanced.
    asyncLoads_.emplace_back(op, frameCount_ + 1);
    return op;
}

const Template* Runtime::FindTemplate(std::string_view name) const {
    if (scene_) {
        auto it = scene_->templates_.find(name);
        if (it != scene_->templates_.end()) return it->second.get();
    }
    return Template::Shared(std::string(name));
}

void Runtime::DoLoadScene(const std::string& name) {
    // Build first: a broken scene file leaves the current scene as it was.
    std::shared_ptr<Scene> scene = BuildSceneFromFile(name);
    for (auto& root : std::vector<std::shared_ptr<Object>>(roots_))
        if (!root->dontDestroyOnLoad_) DestroyNow(root.get());
    // Replaced before the set-up runs, so FindTemplate already sees the new scene's templates.
    scene_ = scene;
    activeScene_ = name;
    ++loading_;
    for (auto& root : scene->roots_) roots_.push_back(root);
    auto it = SceneRegistry().find(name);
    try {
        if (it != SceneRegistry().end() && it->second) it->second(*scene);
    } catch (const std::exception& e) {
        --loading_;
        // A failed set-up does not bring the old scene back: the new one stays loaded and its
        // objects wake before the error is passed on. Kept roots that are already awake are not
        // awoken twice.
        for (auto& root : std::vector<std::shared_ptr<Object>>(roots_)) Awaken(root.get());
        throw SceneError("set-up of scene \"" + name + "\" failed: " + e.what());
    }
    --loading_;
    // Objects the set-up created besides the file's wake up too.
    for (auto& root : std::vector<std::shared_ptr<Object>>(roots_)) Awaken(root.get());
}

}  // namespace Engine
