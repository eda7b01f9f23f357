#pragma once
// What the window hands on from the player: presses and moves in design units, the back key, typed text.

#include <string>

namespace Render {

struct InputEvent {
    enum class Type {
        Quit,         // the window was closed
        PointerDown,  // mouse button or finger down at (x, y)
        PointerMove,
        PointerUp,
        Back,  // Escape or the hardware back key
        Backspace,
        Enter,
        Text,     // `text` holds the typed characters (UTF-8)
        Resized,  // the view changed; positions before this used the old one
        Wheel,    // the mouse wheel turned over (x, y); `wheel` > 0 scrolls towards the top
    };

    Type type = Type::Quit;
    float x = 0;  // design units; only for pointer events
    float y = 0;
    float wheel = 0;  // notches; only for Wheel
    std::string text;
};

}  // namespace Render
