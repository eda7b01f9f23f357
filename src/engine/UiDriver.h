#pragma once
// Drives the UI the way a player's taps would: find a button by object name or path and press it,
// type into an input field, toggle a switch. Used by tests, by the screenshot scripts and by the
// headless client. Every operation throws std::runtime_error with a clear message when the object is
// missing, inactive or not interactable.

#include <string>
#include <string_view>

namespace Engine {

class Object;

class UiDriver {
public:
    static Object* FindActive(std::string_view nameOrPath);
    static void Press(std::string_view nameOrPath);
    static bool TryPress(std::string_view nameOrPath);
    static void Type(std::string_view nameOrPath, const std::string& utf8, bool replace = true);
    static void Toggle(std::string_view nameOrPath);
    static std::string TextOf(std::string_view nameOrPath);  // a Text's or an InputField's text
    static bool IsShown(std::string_view nameOrPath);        // found and active in the hierarchy
};

}  // namespace Engine
