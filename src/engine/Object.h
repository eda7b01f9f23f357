#pragma once
// Objects and components: the scene tree that game code, the renderer and tests all look at.
//
// An Object has a name, a tag, an active flag, a parent, ordered children and components. Every object
// carries a RectTransform. Components get Awake when their object is first active, Start before their
// first Update, Update once per frame while active, FixedUpdate once per fixed physics step after Start,
// OnEnable/OnDisable as activity changes, and OnDestroy when their object is destroyed (only if Awake
// ran). Destroy takes effect at the end of the frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/Math.h"

namespace Engine {

class Object;
class RectTransform;

class Component {
public:
    Component();
    virtual ~Component() = default;
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    // Once per fixed step of the physics clock (Runtime::fixedDeltaTime), before the bodies move.
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Copy of this component for a cloned object, or null when the component cannot be cloned.
    // The UI state components clone themselves; game components are attached by set-up code instead.
    virtual std::unique_ptr<Component> Clone() const { return nullptr; }

    Object* gameObject() const { return object_; }
    RectTransform* rectTransform() const;
    bool enabled = true;
    bool isActiveAndEnabled() const;
    // A number no other component of this process has had or will have: tells a new component from
    // an old one that was destroyed, which an address cannot (freed addresses are handed out again).
    uint64_t serial() const { return serial_; }
    // Expires when this component is destroyed (right after OnDestroy, whoever still holds its object):
    // for work and callbacks that may outlive it (see Spawn(owner, task)).
    std::weak_ptr<void> lifeToken() const { return life_; }

    // Runs `step` after `seconds` of game time, unless this component's object is destroyed first.
    void Invoke(float seconds, std::function<void()> step);
    // Runs `step` after `delay` seconds and then every `rate` seconds while the object lives.
    void InvokeRepeating(float delay, float rate, std::function<void()> step);
    // Cancels the waits started through Invoke and InvokeRepeating on this component.
    void CancelInvoke();

private:
    friend class Object;
    friend class Runtime;
    Object* object_ = nullptr;
    uint64_t serial_;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;
    std::shared_ptr<int> invokeToken_ = std::make_shared<int>(0);
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

class Object : public std::enable_shared_from_this<Object> {
public:
    static std::shared_ptr<Object> Create(std::string name);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }

    bool activeSelf() const { return active_; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);
    bool IsDestroyed() const { return destroyed_; }

    Object* parent() const { return parent_; }
    const std::vector<std::shared_ptr<Object>>& children() const { return children_; }
    size_t ChildCount() const { return children_.size(); }
    Object* Child(size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }
    // Moves this object under `parent` (null: a scene root), as its last child.
    void SetParent(Object* parent);
    void SetAsLastSibling();
    void SetAsFirstSibling();
    int SiblingIndex() const;
    std::shared_ptr<Object> AddChild(std::string name);

    // Finds a descendant by relative path ("Panel/Button"), active or not.
    Object* Find(std::string_view path) const;
    // Depth-first search of the whole subtree by name, active or not.
    Object* FindDeep(std::string_view name) const;
    std::string Path() const;  // "Root/Child/Leaf"

    RectTransform* rect() const { return rect_; }

    template <typename T, typename... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        Attach(std::move(component));
        return raw;
    }

    template <typename T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }

    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !ActiveInHierarchy()) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (const auto& child : children_)
            if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }

    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    void RemoveComponent(Component* component);

    // Deep copy of this object with its UI state components (see Component::Clone).
    std::shared_ptr<Object> CloneTree() const;

private:
    friend class Runtime;
    friend class Component;
    explicit Object(std::string name);
    void Attach(std::unique_ptr<Component> component);
    void PropagateActive(bool wasActive);
    template <typename T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !ActiveInHierarchy()) return;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (const auto& child : children_) child->CollectInChildren<T>(out, includeInactive);
    }

    std::string name_;
    std::string tag_;
    bool active_ = true;
    bool destroyed_ = false;
    bool dontDestroyOnLoad_ = false;
    Object* parent_ = nullptr;
    std::vector<std::shared_ptr<Object>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    RectTransform* rect_ = nullptr;
};

}  // namespace Engine
