/*
 * Builds and edits the scene tree, and reports changes of place and activity to the running
 * Runtime, which wakes the components. Ownership runs downward: a parent or the runtime's root
 * list holds shared pointers, while `parent_` and `object_` are plain back pointers. Attaching,
 * moving and activating end in Runtime::OnObjectAttached, but deactivation is carried out here by
 * calling OnDisable. A tree can be built with no runtime at all, whereas the Invoke methods need
 * one.
 */
#include "engine/Object.h"

#include <algorithm>
#include <atomic>

#include "engine/RectTransform.h"
#include "engine/Runtime.h"

namespace Engine {

Component::Component() {
    static std::atomic<uint64_t> next{1};
    serial_ = next.fetch_add(1, std::memory_order_relaxed);
}

RectTransform* Component::rectTransform() const { return object_ ? object_->rect() : nullptr; }

bool Component::isActiveAndEnabled() const { return enabled && object_ && object_->ActiveInHierarchy(); }

// The token is passed as the timer's weak owner, so the runtime drops the step once the token has
// expired. Throws std::logic_error when no Runtime exists.
void Component::Invoke(float seconds, std::function<void()> step) {
    Runtime::Current().Schedule(seconds, std::move(step), invokeToken_);
}

void Component::InvokeRepeating(float delay, float rate, std::function<void()> step) {
    // Keeps each run strictly later than the last. With a period of 0 the next run would be due at
    // once and RunDueTimers would never leave its loop; a rate of 0 therefore becomes one run per
    // millisecond.
    const float period = std::max(rate, 0.001f);
    auto shared = std::make_shared<std::function<void()>>(std::move(step));
    // Held weakly, since a strong copy inside the timer would keep its own token alive and
    // CancelInvoke could not stop it. `weakTick` likewise avoids a function that owns itself: the
    // strong reference travels from one scheduled timer to the next and is freed with the last.
    std::weak_ptr<int> token = invokeToken_;
    // Each run schedules the next one, as long as the component's waits were not cancelled.
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [shared, token, period, weakTick = std::weak_ptr<std::function<void()>>(tick)]() {
        auto owner = token.lock();
        if (!owner) return;
        auto self = weakTick.lock();
        // Scheduled before the step runs, so a step that throws still repeats. The clock stands at
        // this run's due time, so runs do not drift: delay 1 and rate 0.5 give 1, 1.5 and 2, even
        // inside one long frame.
        if (self)
            Runtime::Current().Schedule(
                period, [self] { (*self)(); }, owner);
        (*shared)();
    };
    Runtime::Current().Schedule(
        delay, [tick] { (*tick)(); }, invokeToken_);
}

// Dropping the old token expires the weak copies in waiting timers; the new one serves later
// calls.
void Component::CancelInvoke() { invokeToken_ = std::make_shared<int>(0); }

std::shared_ptr<Object> Object::Create(std::string name) {
    return std::shared_ptr<Object>(new Object(std::move(name)));
}

// Attach reports to the runtime while no shared_ptr owns this object yet. That works because the
// object is under no root, so OnObjectAttached stops before Awaken, whose shared_from_this would
// throw.
Object::Object(std::string name) : name_(std::move(name)) { AddComponent<RectTransform>(); }

Object::~Object() = default;

bool Object::ActiveInHierarchy() const {
    for (const Object* o = this; o; o = o->parent_)
        if (!o->active_) return false;
    return true;
}

void Object::SetActive(bool active) {
    if (active_ == active) return;
    // Read before the flag changes, for PropagateActive to compare. Under an inactive parent both
    // readings are false, so only the flag changes and no callback runs.
    const bool was = ActiveInHierarchy();
    active_ = active;
    PropagateActive(was);
}

void Object::PropagateActive(bool wasActive) {
    const bool now = ActiveInHierarchy();
    if (now == wasActive) return;
    if (now) {
        if (Runtime* rt = Runtime::TryCurrent()) rt->OnObjectAttached(this);
        return;
    }
    // Tell the components of every object that just became inactive.
    std::vector<Object*> stack{this};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        for (auto& c : o->components_) {
            // Pairs each OnDisable with an earlier OnEnable. Clearing the flag also lets Awaken
            // call OnEnable again on the next activation.
            if (c->enabledCalled_) {
                c->enabledCalled_ = false;
                c->OnDisable();
            }
        }
        for (auto& child : o->children_)
            if (child->active_) stack.push_back(child.get());
    }
}

// A null `parent` is acted on even for a root, which moves it to the end of the root list.
// `parent` must not be this object or a descendant, since the walks up `parent_` rely on reaching
// a root.
void Object::SetParent(Object* parent) {
    if (parent == parent_ && parent) return;
    const bool was = ActiveInHierarchy();
    // Keeps the object alive while its old owner's reference is erased below, which may be the
    // last one.
    std::shared_ptr<Object> self = shared_from_this();
    Runtime* rt = Runtime::TryCurrent();
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    } else if (rt) {
        auto& roots = rt->roots_;
        roots.erase(std::remove(roots.begin(), roots.end(), self), roots.end());
    }
    parent_ = parent;
    if (parent) {
        parent->children_.push_back(self);
    } else if (rt) {
        rt->roots_.push_back(self);
    }
    if (ActiveInHierarchy()) {
        if (rt) rt->OnObjectAttached(this);
    } else {
        PropagateActive(was);
    }
}

void Object::SetAsLastSibling() {
    if (!parent_) return;
    auto& s = parent_->children_;
    auto it = std::find_if(s.begin(), s.end(), [&](auto& c) { return c.get() == this; });
    // Moves one child and keeps the order of the rest: B in A B C D gives A C D B.
    if (it != s.end()) std::rotate(it, it + 1, s.end());
}

void Object::SetAsFirstSibling() {
    if (!parent_) return;
    auto& s = parent_->children_;
    auto it = std::find_if(s.begin(), s.end(), [&](auto& c) { return c.get() == this; });
    if (it != s.end()) std::rotate(s.begin(), it, it + 1);
}

int Object::SiblingIndex() const {
    if (!parent_) return 0;
    const auto& s = parent_->children_;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i].get() == this) return static_cast<int>(i);
    return -1;
}

std::shared_ptr<Object> Object::AddChild(std::string name) {
    auto child = Create(std::move(name));
    child->SetParent(this);
    return child;
}

// Takes the first child with a matching name at each level and never backtracks: with two children
// "A", of which only the second holds "B", "A/B" gives null. An empty path gives this object.
Object* Object::Find(std::string_view path) const {
    const Object* current = this;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const Object* next = nullptr;
        for (const auto& child : current->children_) {
            if (!child->destroyed_ && child->name_ == part) {
                next = child.get();
                break;
            }
        }
        if (!next) return nullptr;
        current = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Object*>(current);
}

Object* Object::FindDeep(std::string_view name) const {
    for (const auto& child : children_) {
        if (child->destroyed_) continue;
        if (child->name_ == name) return child.get();
        if (Object* found = child->FindDeep(name)) return found;
    }
    return nullptr;
}

std::string Object::Path() const {
    std::string path = name_;
    for (const Object* o = parent_; o; o = o->parent_) path = o->name_ + "/" + path;
    return path;
}

void Object::Attach(std::unique_ptr<Component> component) {
    // Set before the runtime is told, because Awake may run inside that call and needs its object.
    component->object_ = this;
    Component* raw = component.get();
    if (!rect_) rect_ = dynamic_cast<RectTransform*>(raw);
    components_.push_back(std::move(component));
    if (Runtime* rt = Runtime::TryCurrent()) rt->OnObjectAttached(this);
}

void Object::RemoveComponent(Component* component) {
    if (component == rect_) return;
    auto it = std::find_if(components_.begin(), components_.end(),
                           [&](const auto& c) { return c.get() == component; });
    if (it == components_.end()) return;
    if ((*it)->awoken_) (*it)->OnDestroy();
    (*it)->CancelInvoke();
    (*it)->life_.reset();  // its work stops now, though the component itself is freed at the frame's end
    // The runtime's graveyard keeps the memory valid for component lists gathered earlier in the
    // frame.
    std::unique_ptr<Component> removed = std::move(*it);
    components_.erase(it);
    if (Runtime* rt = Runtime::TryCurrent()) rt->graveyard_.push_back(std::move(removed));
}

std::shared_ptr<Object> Object::CloneTree() const {
    auto copy = std::shared_ptr<Object>(new Object(name_));
    copy->tag_ = tag_;
    copy->active_ = active_;
    *copy->rect_ = *rect_;
    // The assignment also copied the original's links and progress. The copy must point at its own
    // object and go through Awake and Start itself. With a shared token, CancelInvoke on one would
    // leave the other holding it, and the waits would not expire.
    copy->rect_->object_ = copy.get();
    copy->rect_->awoken_ = copy->rect_->started_ = copy->rect_->enabledCalled_ = false;
    copy->rect_->invokeToken_ = std::make_shared<int>(0);
    for (const auto& c : components_) {
        if (c.get() == rect_) continue;
        if (auto clone = c->Clone()) {
            clone->awoken_ = clone->started_ = clone->enabledCalled_ = false;
            clone->invokeToken_ = std::make_shared<int>(0);
            clone->object_ = copy.get();
            copy->components_.push_back(std::move(clone));
        }
    }
    for (const auto& child : children_) {
        if (child->destroyed_) continue;
        auto c = child->CloneTree();
        // Linked directly instead of through SetParent, so the runtime hears nothing until the
        // caller attaches the finished copy.
        c->parent_ = copy.get();
        copy->children_.push_back(std::move(c));
    }
    return copy;
}

}  // namespace Engine
