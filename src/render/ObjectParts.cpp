/*
 * Sorts an object's enabled components into typed slots by trying the casts in turn.
 */
#include "render/ObjectParts.h"

#include "engine/Animator.h"
#include "engine/RectTransform.h"

namespace Render {
namespace {

template <typename T>
bool Take(Engine::Component* c, T*& slot) {
    // A filled slot is left alone, so the first enabled component of a type wins.
    if (slot != nullptr) return false;
    if (auto* t = dynamic_cast<T*>(c)) {
        slot = t;
        return true;
    }
    return false;
}

}  // namespace

ObjectParts PartsOf(const Engine::Object& object) {
    ObjectParts p;
    for (const auto& owned : object.components()) {
        Engine::Component* c = owned.get();
        if (!c->enabled || c == object.rect()) continue;
        // The || chain stops at the first slot that accepts, so one component fills at most one
        // slot.
        Take(c, p.image) || Take(c, p.text) || Take(c, p.button) || Take(c, p.toggle) || Take(c, p.slider) ||
            Take(c, p.input) || Take(c, p.grid) || Take(c, p.stack) || Take(c, p.fitter) ||
            Take(c, p.scroll) || Take(c, p.animator);
    }
    return p;
}

}  // namespace Render
