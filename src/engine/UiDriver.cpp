/*
 * Drives the UI by object name or path: it looks an object up in the current runtime, picks the
 * component that fits the action and passes the action on to it. Press, Type, Toggle and TextOf go
 * through Require, so a missing object ends in an exception that names the object and the scene.
 * FindActive, TryPress and IsShown report a missing object through their return value instead. No
 * object is remembered between calls, so each call sees the scene as it is at that moment.
 */
#include "engine/UiDriver.h"

#include <stdexcept>

#include "engine/Runtime.h"
#include "engine/Ui.h"

namespace Engine {

Object* UiDriver::FindActive(std::string_view nameOrPath) { return Runtime::Current().Find(nameOrPath); }

namespace {

// Turns a failed lookup into an exception, so callers can use the result without a null check.
Object* Require(std::string_view nameOrPath) {
    Object* o = UiDriver::FindActive(nameOrPath);
    if (!o) {
        throw std::runtime_error("no active object \"" + std::string(nameOrPath) + "\" in scene \"" +
                                 Runtime::Current().ActiveSceneName() + "\"");
    }
    return o;
}

}  // namespace

void UiDriver::Press(std::string_view nameOrPath) {
    Object* o = Require(nameOrPath);
    // A toggle is tried before a button, so an object with both components is clicked once, as a
    // toggle. The name is qualified because inside UiDriver plain Toggle means the member
    // function.
    if (auto* toggle = o->GetComponent<Engine::Toggle>()) {
        if (!toggle->Click())
            throw std::runtime_error("toggle \"" + std::string(nameOrPath) + "\" is not interactable");
        return;
    }
    auto* button = o->GetComponent<Button>();
    if (!button) throw std::runtime_error("object \"" + std::string(nameOrPath) + "\" is not a button");
    if (!button->Click())
        throw std::runtime_error("button \"" + std::string(nameOrPath) + "\" is not interactable");
}

// Gives false alike for a missing object, an object with neither component and a click that was
// refused; callers that need the reason use Press.
bool UiDriver::TryPress(std::string_view nameOrPath) {
    Object* o = FindActive(nameOrPath);
    if (!o) return false;
    if (auto* toggle = o->GetComponent<Engine::Toggle>()) return toggle->Click();
    auto* button = o->GetComponent<Button>();
    return button && button->Click();
}

void UiDriver::Type(std::string_view nameOrPath, const std::string& utf8, bool replace) {
    Object* o = Require(nameOrPath);
    auto* field = o->GetComponent<InputField>();
    if (!field) throw std::runtime_error("object \"" + std::string(nameOrPath) + "\" is not an input field");
    // Both checks come before the first change, so a refused call leaves focus and text as they
    // were.
    if (!field->interactable)
        throw std::runtime_error("input field \"" + std::string(nameOrPath) + "\" is not interactable");
    field->isFocused = true;
    // The input below is appended, so replacing means emptying the field first; with replace false
    // the old text stays in front.
    if (replace) field->SetText("");
    field->AppendTextFromInput(utf8);
    field->EndEdit();
}

void UiDriver::Toggle(std::string_view nameOrPath) {
    Object* o = Require(nameOrPath);
    auto* toggle = o->GetComponent<Engine::Toggle>();
    if (!toggle) throw std::runtime_error("object \"" + std::string(nameOrPath) + "\" is not a toggle");
    if (!toggle->Click())
        throw std::runtime_error("toggle \"" + std::string(nameOrPath) + "\" is not interactable");
}

std::string UiDriver::TextOf(std::string_view nameOrPath) {
    Object* o = Require(nameOrPath);
    if (auto* t = o->GetComponent<Text>()) return t->text;
    // The field's own value is asked for before the children are searched, otherwise a Text below
    // the field could answer in its place. The child search is the last resort and serves objects
    // such as a button with its label on a child.
    if (auto* f = o->GetComponent<InputField>()) return f->text();
    if (auto* t = o->GetComponentInChildren<Text>()) return t->text;
    throw std::runtime_error("object \"" + std::string(nameOrPath) + "\" has no text");
}

bool UiDriver::IsShown(std::string_view nameOrPath) { return FindActive(nameOrPath) != nullptr; }

}  // namespace Engine
