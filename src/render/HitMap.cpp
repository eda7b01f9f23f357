/*
 * Remembers what was drawn in drawing order and answers point queries by searching from the last
 * entry back, so the topmost thing wins. Entries hold weak references and do not keep objects
 * alive; lookups by object go through an address index and are then checked against the live
 * object. Clear must run before a new frame is recorded, or old entries stay in the search.
 */
#include "render/HitMap.h"

#include "engine/Object.h"
#include "render/ObjectParts.h"

namespace Render {

// The right and bottom edges are excluded, so a point on the border of two adjoining rectangles
// belongs to just one.
bool Inside(const DesignRect& r, float x, float y) {
    return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

void HitMap::Clear() {
    drawn_.clear();
    index_.clear();
    scrollAreas_.clear();
}

void HitMap::AddDrawn(Engine::Object& object, const DesignRect& design, const SDL_Rect& pixels,
                      const std::optional<DesignRect>& clip, bool takesPresses) {
    // An object added twice is indexed at its latest entry, while HitTest still sees both.
    index_[&object] = drawn_.size();
    drawn_.push_back({object.weak_from_this(), pixels, design, clip, takesPresses});
}

const HitMap::Drawn* HitMap::Find(const Engine::Object* object) const {
    const auto it = index_.find(object);
    if (it == index_.end()) return nullptr;
    const Drawn& drawn = drawn_[it->second];
    // A new object may occupy the address of a dead one; the old entry's expired reference then
    // yields null and does not match.
    const std::shared_ptr<Engine::Object> live = drawn.weak.lock();
    return live.get() == object ? &drawn : nullptr;
}

bool HitMap::WasDrawn(const Engine::Object* object) const { return Find(object) != nullptr; }

std::optional<SDL_Rect> HitMap::DrawnRect(const Engine::Object* object) const {
    const Drawn* drawn = Find(object);
    if (drawn == nullptr) return std::nullopt;
    return drawn->pixels;
}

Engine::Object* HitMap::HitTest(float x, float y) const {
    for (auto it = drawn_.rbegin(); it != drawn_.rend(); ++it) {
        if (!it->takesPresses || !Inside(it->design, x, y)) continue;
        if (it->clip && !Inside(*it->clip, x, y)) continue;
        const std::shared_ptr<Engine::Object> hit = it->weak.lock();
        // The topmost graphic takes the press even if its object is gone or inactive by now, so
        // nothing beneath it is pressed by surprise.
        if (!hit || hit->IsDestroyed() || !hit->ActiveInHierarchy()) return nullptr;
        // The press goes to the nearest control at or above the graphic that took it.
        for (Engine::Object* o = hit.get(); o != nullptr; o = o->parent()) {
            // A control that is not interactable ends the walk with null; the press does not pass
            // on to a control further up.
            if (auto* b = Enabled<Engine::Button>(*o)) return b->interactable ? o : nullptr;
            if (auto* t = Enabled<Engine::Toggle>(*o)) return t->interactable ? o : nullptr;
            if (auto* f = Enabled<Engine::InputField>(*o)) return f->interactable ? o : nullptr;
        }
        return nullptr;
    }
    return nullptr;
}

// The pointer leads into the vector, so it holds only until the next Clear or AddScrollArea.
const ScrollArea* HitMap::ScrollAt(float x, float y) const {
    for (auto it = scrollAreas_.rbegin(); it != scrollAreas_.rend(); ++it) {
        if (Inside(it->design, x, y) && (!it->clip || Inside(*it->clip, x, y))) return &*it;
    }
    return nullptr;
}

}  // namespace Render
