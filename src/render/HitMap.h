#pragma once
// What the last frame drew where, for the questions input asks of it: which control a press at a point
// reaches, which scroll view a drag or the wheel moves, and where an object was drawn.

#include <SDL_rect.h>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "render/Window.h"

namespace Engine {
class Object;
}

namespace Render {

struct ScrollArea {
    std::weak_ptr<Engine::Object> object;
    DesignRect design;
    std::optional<DesignRect> clip;
    float range = 0;  // how far the content can move, in design units
    bool vertical = true;
};

class HitMap {
public:
    void Clear();
    // `object` drawn at `design` (design units from the top left) and `pixels`; `takesPresses` for an
    // interactable control or a graphic that blocks presses.
    void AddDrawn(Engine::Object& object, const DesignRect& design, const SDL_Rect& pixels,
                  const std::optional<DesignRect>& clip, bool takesPresses);
    void AddScrollArea(ScrollArea area) { scrollAreas_.push_back(std::move(area)); }

    // The interactable object a press at (x, y) reaches; null when nothing is there or what is there
    // blocks presses.
    Engine::Object* HitTest(float x, float y) const;
    // The topmost scroll view under (x, y).
    const ScrollArea* ScrollAt(float x, float y) const;
    bool WasDrawn(const Engine::Object* object) const;
    std::optional<SDL_Rect> DrawnRect(const Engine::Object* object) const;
    size_t Count() const { return drawn_.size(); }

private:
    struct Drawn {
        std::weak_ptr<Engine::Object> weak;
        SDL_Rect pixels{};
        DesignRect design;
        std::optional<DesignRect> clip;
        bool takesPresses = false;
    };
    // The entry of a live object drawn in the last frame. The address is only a key: the entry's weak
    // reference must still lead to that object.
    const Drawn* Find(const Engine::Object* object) const;

    std::vector<Drawn> drawn_;
    std::unordered_map<const Engine::Object*, size_t> index_;
    std::vector<ScrollArea> scrollAreas_;
};

bool Inside(const DesignRect& r, float x, float y);

}  // namespace Render
