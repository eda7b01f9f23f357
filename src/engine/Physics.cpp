/*
 * Gathers the bodies of a scene in tree order, parents before children, and then moves them one by
 * one.
 */
#include "engine/Physics.h"

#include "engine/Object.h"
#include "engine/Rigidbody.h"
#include "engine/Rigidbody2D.h"

namespace Engine {

namespace {

void Collect(const Object& object, std::vector<Component*>& bodies) {
    // The walk starts at the roots, so checking the object's own flag is enough: an inactive
    // ancestor has already ended it.
    if (object.IsDestroyed() || !object.activeSelf()) return;
    for (const auto& c : object.components())
        if (c->enabled && (dynamic_cast<Rigidbody*>(c.get()) || dynamic_cast<Rigidbody2D*>(c.get())))
            bodies.push_back(c.get());
    for (const auto& child : object.children()) Collect(*child, bodies);
}

}  // namespace

std::vector<Component*> Physics::Bodies(const std::vector<std::shared_ptr<Object>>& roots) {
    std::vector<Component*> bodies;
    for (const auto& root : roots) Collect(*root, bodies);
    return bodies;
}

void Physics::Simulate(const std::vector<Component*>& bodies, float dt) {
    for (Component* body : bodies) {
        // Checked again, as a body may have been switched off or destroyed since the list was
        // made.
        if (body->gameObject()->IsDestroyed() || !body->isActiveAndEnabled()) continue;
        if (auto* b3 = dynamic_cast<Rigidbody*>(body))
            b3->Step(dt);
        else
            static_cast<Rigidbody2D*>(body)->Step(dt);
    }
}

}  // namespace Engine
